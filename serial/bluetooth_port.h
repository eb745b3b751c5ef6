#pragma once
// A port that is a Bluetooth device: "bt:00:11:22:33:44:55" (or "bt:ALIAS"),
// given as it is or as the target of a COM<n> link.

#include "serial/bluez_status.h"
#include "serial/serial_port.h"

#include <functional>
#include <optional>
#include <string>

constexpr char BLUETOOTH_PORT_PREFIX[] = "bt:";
// How long a Bluetooth connect may take: paging a device out of range ends
// in BlueZ after about five seconds; a slow radio gets some more.
constexpr int BLUETOOTH_CONNECT_TIMEOUT_MS = 15000;

// The address or alias of a "bt:NAME" text; nothing for any other text.
std::optional<std::string> bluetoothPortName(const std::string& text);

// The "bt:NAME" text a COM<n> link at path names; nothing when path is not
// such a link (a device, a link to one, or no entry at all).
std::optional<std::string> bluetoothLinkTarget(const std::string& path);

// Connects the device through BlueZ and opens its socket as a port whose
// reads wait at most readTimeoutMs a byte. On failure a port that is not
// open, *status (when given) says why and errno is EHOSTUNREACH. keepGoing
// (when given) turning false stops the connect (status Stopped).
SerialPort openBluetoothPort(const std::string& name, int readTimeoutMs, BluezStatus* status = nullptr,
    const std::function<bool()>& keepGoing = {});
