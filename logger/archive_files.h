#pragma once
// The checked file operations the log archive is made of: private folders and
// files, writes that are on the disk when they return, a file replaced whole.

#include "logger/archive_status.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Creates path and its missing parents with mode 0700; folders already there
// are left as they are.
ArchiveStatus makePrivateFolder(const std::string& path);

// Creates path (mode 0600) only when nothing of that name is there. A path
// that exists gives ARCHIVE_WRITE_FAILED with EEXIST.
ArchiveStatus createPrivateFile(const std::string& path);

// Writes bytes into the existing file path at offset, cuts the file to
// offset + bytes.size(), and syncs it: on ARCHIVE_OK the bytes are on the disk.
ArchiveStatus writeFileTail(const std::string& path, std::int64_t offset, std::span<const unsigned char> bytes);

// Replaces path with text as one step: a hidden temporary file beside it
// (mode 0600) written and synced, renamed over path, the folder synced. On
// failure path is as it was and the temporary file is gone.
ArchiveStatus replaceFileWhole(const std::string& path, const std::string& text);

// The whole content of path.
ArchiveStatus readWholeFile(const std::string& path, std::vector<unsigned char>* content);
