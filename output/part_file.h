#pragma once
// A file written under a hidden temporary name beside its final one
// (".<name>.<random>.part") and given its final name only once whole, so that
// a crash, a kill or a power cut never leaves a cut file under a name that
// passes for a finished one. Its writer holds an flock on it from creation
// until it is published or discarded: a part file whose lock can be taken was
// left by a writer that is gone.

#include <cstdio>
#include <string>

struct PartFile {
    std::FILE* file = nullptr;  // open for writing until finishPartFile
    int lockFd = -1;            // keeps the flock until published or discarded
    std::string path;           // the temporary file
    std::string finalPath;      // the name it gets once whole
};

// Whether name (no folder part) is the temporary name of a part file whose
// final name ends in finalSuffix (".gpx").
bool isPartFileName(const std::string& name, const std::string& finalSuffix);

// Creates a new, empty, locked part file for folder/name, exclusively, with
// the mode of every output file. False (errno set, part untouched) when the
// folder refused it.
bool createPartFile(const std::string& folder, const std::string& name, PartFile* part);

// Flushes, syncs and closes the data (the lock stays). False when any write
// into it since it was created, or the flush, sync or close failed.
bool finishPartFile(PartFile* part);

enum PublishResult {
    PART_PUBLISHED,   // it now has its final name, and the folder is synced
    PART_NAME_TAKEN,  // a file stands under the final name: nothing changed
    PART_NOT_PUBLISHED,  // the file system refused (errno set): nothing changed
};

// Gives the finished part file its final name without replacing anything
// that stands there: renameat2 with RENAME_NOREPLACE, else link and unlink,
// else (file systems with neither, like vfat) a rename right after finding the
// name free. Then syncs the folder and lets the lock go.
PublishResult publishPartFile(PartFile* part);

// Gives the finished part file its final name in place of the file standing
// there, in one atomic rename; syncs the folder and lets the lock go.
bool replaceWithPartFile(PartFile* part);

// Closes and removes the part file and lets its lock go; for a write that
// failed, a download that stopped, or a file that is not needed.
void discardPartFile(PartFile* part);

// Removes the part files in folder for final names ending in finalSuffix
// whose lock can be taken (their writer is gone); never one whose lock is
// held. Returns how many were removed.
int removeAbandonedPartFiles(const std::string& folder, const std::string& finalSuffix);
