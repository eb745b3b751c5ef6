#pragma once
// Where every output file goes: the first storage card folder that takes it,
// else the root folder; an existing file is never overwritten. The device's
// root folder is the process's working directory.

#include <cstdio>

// Room for any path openOutputFile creates, its zero included.
constexpr int OUTPUT_PATH_SIZE = 256;

// Whether a file of that path is there.
bool fileExists(const char* path);

// Creates bareName in "SD-MMC Card", "SD-MMCard", "Speicherkarte" (in that
// order) or the root, and returns the new empty file opened for writing; null
// when a file of that name stands at the location being tried, or when no
// location accepted the file. When path is not null, the path of the created
// file goes into path[OUTPUT_PATH_SIZE] (empty when none was created).
std::FILE* openOutputFile(const char* bareName, char* path = nullptr);

// Flushes file, forces its data onto the device (fsync) and closes it. True
// only when every write into it since it was opened, the flush, the fsync and
// the close went through: the whole content is then on the device. The stream
// is closed in any case.
bool finishOutputFile(std::FILE* file);

// finishOutputFile, then the folder holding path synced too, so that the new
// file's entry is on the device as well; when either fails the file at path
// is removed, so that no cut file is left to pass for a whole one (nor blocks
// its name later).
bool finishOrRemoveOutputFile(std::FILE* file, const char* path);
