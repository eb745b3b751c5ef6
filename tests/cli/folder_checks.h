#pragma once
// Checks of the folders and files the command line leaves: whole folders
// compared byte for byte, and a file proven untouched (bytes, inode, mtime).

#include <ctime>
#include <string>
#include <sys/types.h>

// Every file of actual and expected by name, byte for byte (expected not empty).
void expectSameFolders(const std::string& actual, const std::string& expected);

struct FileStamp {
    std::string bytes;
    ino_t inode;
    timespec modified;
};

FileStamp stampOf(const std::string& path);

// The file at path is the one stamped: same bytes, same inode, same mtime.
void expectUntouched(const FileStamp& before, const std::string& path);
