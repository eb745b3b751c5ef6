#pragma once
// Opening the logger's port by what the user named: a COM<n> number, a device
// path, or a COM<n> link that names one.

#include "serial/serial_port.h"

#include <string>

// Opens "COM<portNumber>" (see portDevicePath) as openPortAtPath does.
SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs);

// Opens path: a terminal device, a by-id link, or a COM<n> entry. A port that
// is not open on failure, with errno of the step that failed.
SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs);
