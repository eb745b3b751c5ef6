#pragma once
// Where every output file goes: the first storage card folder that takes it,
// else the root folder; an existing file is never overwritten. The device's
// root folder is the process's working directory.

#include <cstdio>

// Whether a file of that path is there.
bool fileExists(const char* path);

// Creates bareName in "SD-MMC Card", "SD-MMCard", "Speicherkarte" (in that
// order) or the root, and returns the new empty file opened for writing; null
// when a file of that name stands at the location being tried, or when no
// location accepted the file.
std::FILE* openOutputFile(const char* bareName);
