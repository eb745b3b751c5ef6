#pragma once
// The output folder that hovi.conf names for the command line.

#include <string>

// folder= of hovi.conf, "~" expanded; "" (the working folder) without one. A
// bad line in the file is reported on stderr and the good lines count.
std::string settingsOutputFolder();
