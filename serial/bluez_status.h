#pragma once
// What became of a request to BlueZ, the Linux Bluetooth service, and how its
// D-Bus errors map onto that.

#include <string>

enum class BluezStatus {
    Ok,
    NotRunning,     // no system bus, or org.bluez is not on it
    AdapterOff,     // no powered Bluetooth adapter
    UnknownDevice,  // no device with that address or alias
    AmbiguousAlias, // several devices carry that alias
    NotPaired,
    OutOfRange,     // the device did not answer: off, or too far away
    NoSerialPort,   // the device offers no serial port profile
    ProfileTaken,   // another program holds the serial port profile
    Refused,        // the device refused the connection
    Stopped,        // given up at a stop request before BlueZ answered
    Failed,         // anything else; BlueZ's message goes into the detail
};

// The enumerator's name, for logs and test output.
const char* bluezStatusName(BluezStatus status);

// The status for a D-Bus error (name, message) that BlueZ or the bus answered
// a call with; duringRegistration tells a refused RegisterProfile (another
// program holds the profile) from other refusals.
BluezStatus bluezErrorStatus(const std::string& name, const std::string& message, bool duringRegistration = false);
