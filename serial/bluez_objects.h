#pragma once
// BlueZ's adapters and devices as its object manager reports them, read over
// a connection of our own. The sdbus-c++ side of the listing and the link.

#include "serial/bluetooth_devices.h"
#include "serial/bluez_status.h"

#include <sdbus-c++/sdbus-c++.h>

#include <memory>
#include <string>
#include <vector>

struct BluezAdapterObject {
    std::string path;  // "/org/bluez/hci0"
    bool powered = false;
};

struct BluezDeviceObject {
    std::string path;         // "/org/bluez/hci0/dev_00_0D_B5_12_34_56"
    std::string adapterPath;  // "/org/bluez/hci0"
    BluetoothDevice device;
};

struct BluezObjects {
    BluezStatus status = BluezStatus::Failed;  // Ok, NotRunning or Failed
    std::string detail;
    std::vector<BluezAdapterObject> adapters;
    std::vector<BluezDeviceObject> devices;  // sorted by address, then adapter
};

struct BluezBus {
    BluezStatus status = BluezStatus::NotRunning;  // Ok or NotRunning
    std::string detail;
    std::unique_ptr<sdbus::IConnection> connection;
};

// A private connection to the system bus; no thread of its own.
BluezBus openBluezBus();

// GetManagedObjects on org.bluez, bounded by timeoutMs.
BluezObjects readBluezObjects(sdbus::IConnection& bus, int timeoutMs = BLUEZ_CALL_TIMEOUT_MS);

// Whether uuids holds the Serial Port Profile, in any case.
bool offersSerialPort(const std::vector<std::string>& uuids);
