#pragma once
// What hovi.conf sets for the command line: the output folder and the archive.

#include <string>

// folder= of hovi.conf, "~" expanded; "" (the working folder) without one. A
// bad line in the file is reported on stderr (once) and the good lines count.
std::string settingsOutputFolder();

// Whether downloads keep and use the log archive: unless archive=off.
bool settingsArchiveOn();
