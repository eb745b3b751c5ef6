#pragma once
// hovi ports and hovi link: which device is the logger, and reaching it by number.

#include "cli/exit_codes.h"

#include <string>

// Lists devices under devRoot and the port folder's COM<n> entries; with
// probe, listens on each for NMEA (each device once, whatever names it).
ExitCode runPortsCommand(const std::string& devRoot, bool probe, bool json);
// Makes COM<n> in the port folder point at device.
ExitCode runLinkCommand(int n, const std::string& device);
