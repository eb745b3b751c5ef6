#pragma once
// Shared set-up of the fuzz targets: a private working folder for the files
// the program writes, emptied after every input and removed at exit.

#include <string>
#include <vector>

// A file the program left in the working folder.
struct ScratchFile {
    std::string name;      // its path from the working folder
    std::string contents;
};

// Moves into a fresh temporary folder (once per process), in /dev/shm when
// it can.
void enterScratchFolder();
// Takes every file the last input made there (card folders included) and
// empties the folder.
std::vector<ScratchFile> takeScratchFiles();
