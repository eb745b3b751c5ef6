#pragma once
// Which serial devices are present and what the port folder's COM<n> entries
// point at: the answer to "which device is my logger?".

#include <optional>
#include <string>
#include <vector>

struct PortEntry {
    std::string path;             // "/dev/ttyUSB0", "/dev/serial/by-id/usb-...", "<folder>/COM6"
    std::string target;           // what a link resolves to; its own text when broken; "" for a device
    std::optional<int> comNumber; // n for a COM<n> entry of the port folder
    bool broken = false;          // a link whose target does not exist

    bool operator==(const PortEntry&) const = default;
};

// The folder of the devices: $HOVI_DEV_ROOT when set and not empty (a test's
// stand-in for /dev), else "/dev".
std::string deviceFolder();

// Lists, in this order: devRoot/serial/by-id/* (sorted by name), the
// devRoot/ttyUSB*, ttyACM* and rfcomm* devices (by kind, then number), and the
// COM<n> entries of portFolder (by n). Missing folders give no entries.
std::vector<PortEntry> listSerialPorts(const std::string& devRoot, const std::string& portFolder);
