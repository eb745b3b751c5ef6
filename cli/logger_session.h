#pragma once
// The command line's way to a logger: which device a PORT names, opening it
// with advice when that fails, and the check that a logger talks on it.

#include "cli/exit_codes.h"
#include "serial/serial_port.h"

#include <string>

// The port to use when no -p is given: $HOVI_PORT, else "6".
std::string defaultPortText();

// The device of a PORT text: a number n is COM<n> in the port folder, a text
// with '/' a device path and "bt:NAME" a Bluetooth device, as they are. False
// for anything else.
bool portDevice(const std::string& portText, std::string* device);

// Opens the logger at device and waits for its NMEA. On failure prints one
// line to stderr that says what to do, and gives the exit code; EXIT_DONE
// with *port open otherwise, and the first sentence seen in *sentence when given.
ExitCode openLoggerSession(const std::string& device, int readTimeoutMs, SerialPort* port,
    std::string* sentence = nullptr);
