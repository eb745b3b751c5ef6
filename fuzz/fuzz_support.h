#pragma once
// Shared set-up of the fuzz targets: a private working folder for the files
// the program writes, emptied after every input.

// Moves into a fresh temporary folder (once per process).
void enterScratchFolder();
// Removes every file the last input made there, card folders included.
void clearScratchFolder();
