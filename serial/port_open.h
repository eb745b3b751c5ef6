#pragma once
// Opening the logger's port by what the user named: a COM<n> number, a device
// path, "bt:ADDRESS" for a Bluetooth device, or a COM<n> link to either.

#include "serial/bluez_status.h"
#include "serial/serial_port.h"

#include <functional>
#include <string>

// Why a port did not open.
struct PortOpenFailure {
    int error = 0;                            // errno of the step that failed
    BluezStatus bluetooth = BluezStatus::Ok;  // a Bluetooth port: why BlueZ gave no link
    std::string bluetoothPort;                // a Bluetooth port: the "bt:NAME" asked for

    bool operator==(const PortOpenFailure&) const = default;
};

// Opens "COM<portNumber>" (see portDevicePath) as openPortAtPath does.
SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs, PortOpenFailure* failure = nullptr,
    const std::function<bool()>& keepGoing = {});

// Opens path: a terminal device, a by-id link, "bt:NAME", or a COM<n> entry
// that links to one of them. A Bluetooth port has no baud rate: the radio
// sets the pace. A port that is not open on failure, with errno of the step
// that failed and *failure (when given) saying why. A Bluetooth connect
// ends early, as Stopped, once keepGoing (when given) says false.
SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs,
    PortOpenFailure* failure = nullptr, const std::function<bool()>& keepGoing = {});
