#pragma once
// Every rule by which hovi's files reach the disk. A write counts only once
// its data is synced and its close went through (a network file system may
// tell of a failed write only there); a file created or renamed counts only
// once its folder is synced too. A file carries its final name only when
// whole: it is written under a hidden temporary name beside it, locked by its
// writer, and renamed once synced, so that a crash, a kill or a power cut
// leaves either the old file or the new one under the final name, never a cut
// one; a temporary file whose writer is gone is removed by the next writer of
// its kind in that folder. And mkdir -p.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

enum DurableStep {
    DURABLE_OK,
    DURABLE_FOLDER_FAILED,  // a folder could not be made, or a part of the path is no folder
    DURABLE_CREATE_FAILED,  // the file (or the temporary file) could not be created
    DURABLE_WRITE_FAILED,   // a write, sync or close failed
    DURABLE_NAME_TAKEN,     // not replacing: a file stands under the final name; nothing changed
    DURABLE_RENAME_FAILED,  // the final name could not be given; nothing changed
    DURABLE_SYNC_FAILED,    // the folder could not be synced (the entry was made)
};

struct DurableResult {
    DurableStep step = DURABLE_OK;
    int error = 0;     // errno of the failed call; 0 for DURABLE_OK
    std::string path;  // the file or folder it failed on; empty for DURABLE_OK

    bool operator==(const DurableResult&) const = default;
};

inline const DurableResult DURABLE_DONE {};

// The folder part of path: "." for a bare name, "/" for a file in the root.
std::string folderOfPath(const std::string& path);

// mkdir -p: path and its missing parents, each made with mode (before the
// umask); folders already there are left as they are. DURABLE_FOLDER_FAILED
// names the part that failed (ENOTDIR when it is not a folder, ENOENT for "").
DurableResult makeFolders(const std::string& path, mode_t mode);

// Syncs folder, so that entries made or renamed in it are on the disk. File
// systems that cannot sync a folder (EINVAL, ENOTSUP) count as synced.
DurableResult syncFolder(const std::string& folder);

// Creates path, empty, with mode (before the umask), only when nothing of that
// name is there (DURABLE_CREATE_FAILED with EEXIST otherwise), and syncs it
// and its folder. On any other failure the file is removed again.
DurableResult createEmptyFile(const std::string& path, mode_t mode);

// Writes bytes into the existing file path at offset, cuts the file to
// offset + bytes.size(), and syncs its data and size (not its times): on
// DURABLE_OK the bytes are on the disk.
DurableResult writeFileAt(const std::string& path, std::int64_t offset, std::span<const unsigned char> bytes);

// Flushes the stream, syncs its data and closes it. True only when every
// write into it since it was opened (the error indicator is sticky), the
// flush, the sync and the close went through; errno then tells the first
// failure. The stream is closed in any case; null gives false.
bool finishStream(std::FILE* file);

struct TemporaryFile {
    int fd = -1;             // open for writing until finishTemporaryFile
    int lockFd = -1;         // holds the flock from creation until published or discarded
    std::string path;        // ".NAME.<6 random characters><suffix>" beside finalPath
    std::string finalPath;
};

// Creates a new, empty temporary file for finalPath, exclusively, with mode
// (before the umask), under a hidden name ending in suffix (".tmp", ".part"),
// and locks it (flock) for as long as it is the writer's.
DurableResult createTemporaryFile(const std::string& finalPath, const std::string& suffix, mode_t mode,
    TemporaryFile* file);

// Writes all of bytes at the current end of the file.
DurableResult writeTemporaryFile(TemporaryFile* file, std::string_view bytes);

// Syncs and closes the file's data; the lock stays.
DurableResult finishTemporaryFile(TemporaryFile* file);

enum DurableReplace { DURABLE_REPLACE, DURABLE_KEEP_EXISTING };

// Gives the finished temporary file its final name, syncs the folder and lets
// the lock go. DURABLE_REPLACE: one atomic rename over whatever stands there.
// DURABLE_KEEP_EXISTING: never replaces a file: renameat2 RENAME_NOREPLACE,
// else link and unlink, else (file systems with neither, like vfat) a rename
// right after lstat found the name free. DURABLE_NAME_TAKEN when it is taken.
// When no name was given the file stays the writer's, locked, to replace or
// discard.
DurableResult publishTemporaryFile(TemporaryFile* file, DurableReplace replace);

// Closes (when open) and removes the temporary file, then lets its lock go.
void discardTemporaryFile(TemporaryFile* file);

// Whether name (no folder part) is the hidden name of a temporary file whose
// final name ends in finalSuffix (".gpx") and whose own name ends in
// temporarySuffix (".part").
bool isTemporaryFileName(const std::string& name, const std::string& finalSuffix, const std::string& temporarySuffix);

// Removes the temporary files in folder that isTemporaryFileName takes and
// whose lock can be taken (their writer is gone); never one whose writer still
// holds it. Returns how many were removed.
int removeAbandonedTemporaryFiles(const std::string& folder, const std::string& finalSuffix,
    const std::string& temporarySuffix);

// Replaces (or creates) path with bytes as one step: a temporary file beside
// it with mode, written, synced, renamed over path, the folder synced. On
// failure path is as it was and the temporary file is gone. Abandoned
// temporary files of the same kind (final names with path's extension) in
// that folder are removed first.
DurableResult writeFileWhole(const std::string& path, std::string_view bytes, mode_t mode);
