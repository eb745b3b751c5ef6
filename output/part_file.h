#pragma once
// A GPX file written under a hidden temporary name beside its final one
// (".<name>.<random>.part") through a stream, and given its final name only
// once whole, so that a crash, a kill or a power cut never leaves a cut file
// under a name that passes for a finished one. Its writer holds the lock of a
// temporary file (durable_file.h) on it until it is published or discarded: a
// part file whose lock can be taken was left by a writer that is gone.

#include "platform/durable_file.h"

#include <cstdio>
#include <string>

// path, finalPath and the lock are the temporary file's; its data is written
// through file.
struct PartFile : TemporaryFile {
    std::FILE* file = nullptr;  // open for writing until finishPartFile
};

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
// that stands there (publishTemporaryFile, DURABLE_KEEP_EXISTING); then syncs
// the folder and lets the lock go.
PublishResult publishPartFile(PartFile* part);

// Gives the finished part file its final name in place of the file standing
// there, in one atomic rename; syncs the folder and lets the lock go.
bool replaceWithPartFile(PartFile* part);

// Closes and removes the part file and lets its lock go; for a write that
// failed, a download that stopped, or a file that is not needed.
void discardPartFile(PartFile* part);

// Removes the part files in folder for final names ending in finalSuffix
// whose writer is gone; never one whose lock is held. Returns how many were
// removed.
int removeAbandonedPartFiles(const std::string& folder, const std::string& finalSuffix);
