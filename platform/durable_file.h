#pragma once
// Files written whole or not at all: a temporary file beside the target,
// created exclusively, written, synced, then renamed to its final name and
// the folder synced, so that a crash, a kill or a power cut leaves either the
// old file or the new one under the final name, never a cut one. And mkdir -p.

#include <string>
#include <string_view>
#include <sys/types.h>

enum DurableStep {
    DURABLE_OK,
    DURABLE_FOLDER_FAILED,  // a folder could not be made, or a part of the path is no folder
    DURABLE_CREATE_FAILED,  // the temporary file could not be created
    DURABLE_WRITE_FAILED,   // a write, sync or close of the temporary file failed
    DURABLE_NAME_TAKEN,     // not replacing: a file stands under the final name; nothing changed
    DURABLE_RENAME_FAILED,  // the final name could not be given; nothing changed
    DURABLE_SYNC_FAILED,    // the folder could not be synced (the rename was made)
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

struct TemporaryFile {
    int fd = -1;             // open for writing until finishTemporaryFile
    std::string path;        // ".NAME.<6 random characters><suffix>" beside finalPath
    std::string finalPath;
};

// Creates a new, empty temporary file for finalPath, exclusively, with mode
// (before the umask), under a hidden name ending in suffix (".tmp", ".part").
DurableResult createTemporaryFile(const std::string& finalPath, const std::string& suffix, mode_t mode,
    TemporaryFile* file);

// Writes all of bytes at the current end of the file.
DurableResult writeTemporaryFile(TemporaryFile* file, std::string_view bytes);

// Syncs and closes the file's data.
DurableResult finishTemporaryFile(TemporaryFile* file);

enum DurableReplace { DURABLE_REPLACE, DURABLE_KEEP_EXISTING };

// Gives the finished temporary file its final name, then syncs the folder.
// DURABLE_REPLACE: one atomic rename over whatever stands there.
// DURABLE_KEEP_EXISTING: never replaces a file: renameat2 RENAME_NOREPLACE,
// else link and unlink, else (file systems with neither, like vfat) a rename
// right after lstat found the name free. DURABLE_NAME_TAKEN when it is taken.
DurableResult publishTemporaryFile(const TemporaryFile& file, DurableReplace replace);

// Closes (when open) and removes the temporary file.
void discardTemporaryFile(TemporaryFile* file);

// Replaces (or creates) path with bytes as one step: a temporary file beside
// it with mode, written, synced, renamed over path, the folder synced. On
// failure path is as it was and the temporary file is gone.
DurableResult writeFileWhole(const std::string& path, std::string_view bytes, mode_t mode);
