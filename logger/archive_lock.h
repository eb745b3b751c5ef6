#pragma once
// One download at a time on a log's archive: NAME.lock beside NAME.bin,
// flock'ed for the length of a download. flock, not a POSIX record lock:
// it excludes two downloads of one process too (the dialog's worker and a
// test's threads), and closing another descriptor of the file does not drop
// it. The kernel lets it go when its holder ends, however that ends, so a
// crashed download never leaves a lock behind. flock does not tell who holds
// it, so the holder writes its process id into the file once it has it. The
// file is removed when the lock is let go.

#include "logger/archive_status.h"

#include <functional>
#include <memory>
#include <string>

// How long a second download of a log waits for the first to end.
constexpr int ARCHIVE_LOCK_WAIT_MS = 5000;

// The process that holds a log's lock.
struct ArchiveHolder {
    int pid = 0;          // 0 when the lock file names none
    std::string program;  // its name from /proc/PID/comm; empty when unknown

    bool operator==(const ArchiveHolder&) const = default;
};

// A lock held; it is let go (and its file removed) when the last copy of its
// handle goes.
struct ArchiveLock {
    int fd = -1;
    std::string path;
};
using ArchiveLockHandle = std::shared_ptr<ArchiveLock>;

// Asked while waiting; false ends the wait at once (a stop request).
using KeepWaitingFn = std::function<bool()>;

// Takes the lock of log name in folder (the folder made 0700 when missing,
// the lock file 0600), waiting at most waitMs while another download holds
// it, or until keepWaiting (when given) says no. ARCHIVE_OK with *lock held;
// ARCHIVE_BUSY (path: the lock file) with *holder telling who holds it;
// ARCHIVE_FOLDER_FAILED or ARCHIVE_WRITE_FAILED when the folder or the lock
// file cannot be made.
ArchiveStatus lockLogArchive(const std::string& folder, const std::string& name, int waitMs,
    const KeepWaitingFn& keepWaiting, ArchiveLockHandle* lock, ArchiveHolder* holder);

// One line for the user of busy (ARCHIVE_BUSY, the lock file's path): "the
// log archive /x/logs/NAME is being downloaded by process 1234 (hovi); wait
// for it to end, then download again".
std::string archiveBusyText(const ArchiveStatus& busy, const ArchiveHolder& holder);
