#pragma once
// hovi map: the tracks, marked places and photos on a map in the browser,
// served on the loopback address, or written as one page to keep.

#include "cli/exit_codes.h"

#include <string>
#include <vector>

struct MapOptions {
    std::string archiveFolder;         // logArchiveFolder()
    std::string log;                   // an archived log's NAME; "" the newest
    std::vector<std::string> gpxFiles; // GPX files in place of the archive
    std::string since;                 // "YYYY-MM-DD": the tracks of every log from that local day on
    std::string from;                  // "YYYY-MM-DDTHH:MM:SSZ": of the log, the tracks that begin then or later
    int days = 0;                      // > 0: the tracks of the last days
    std::vector<std::string> photoFolders;
    bool noOpen = false;               // no browser: print the address only
    int port = 0;                      // 0: any free port
    std::string outputFile;            // -o: write the page there and end
};

// 0 done (served until asked or idle, or the file written); 2 a bad option
// or no such log; 3 the port cannot be had; 4 a file could not be read or
// written; 128 + signal when a signal ended the serving.
ExitCode runMapCommand(const MapOptions& options);
