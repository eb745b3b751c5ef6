#pragma once
// hovi ports and hovi link: which device is the logger, and reaching it by number.

#include "cli/exit_codes.h"

#include <string>

// Lists devices under devRoot, the port folder's COM<n> entries and the
// Bluetooth devices BlueZ knows that offer a serial port (none without
// BlueZ); with probe, listens on each serial device for NMEA (each device
// once, whatever names it) and marks the Bluetooth ones not probed.
ExitCode runPortsCommand(const std::string& devRoot, bool probe, bool json);
// Makes COM<n> in the port folder point at device: a device path, or
// "bt:ADDRESS"; "bt:ALIAS" is stored as the address of the one device BlueZ
// knows by that alias, and refused (EXIT_PORT) when none or several are.
ExitCode runLinkCommand(int n, const std::string& device);
