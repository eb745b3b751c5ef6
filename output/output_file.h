#pragma once
// Where every output file goes: the first storage card folder inside the
// output folder that takes it, else the output folder itself. openOutputFile
// never overwrites an existing file; the GPX part files (part_file.h) replace
// one only when it is an earlier copy of the same points. The output folder is
// always an argument ("" is the folder hovi runs in).

#include <cstdio>
#include <string>
#include <vector>

// folder/name; name alone for an empty folder.
std::string pathInFolder(const std::string& folder, const std::string& name);

// The folders a file may go into, in the order tried: "SD-MMC Card",
// "SD-MMCard", "Speicherkarte" inside folder, then folder itself.
std::vector<std::string> outputLocations(const std::string& folder);

// Whether a file of that path is there.
bool fileExists(const std::string& path);

// Creates bareName in the first of outputLocations(folder) that accepts it and
// returns the new empty file opened for writing; null when a file of that
// name stands at the location being tried, or when no location accepted the
// file. path, when given, gets the created file's path (empty when none).
// The stream is finished with finishStream (durable_file.h).
std::FILE* openOutputFile(const std::string& folder, const std::string& bareName, std::string* path = nullptr);
