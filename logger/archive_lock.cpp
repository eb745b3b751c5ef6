/*
 * Reserves a log's archive for one download with an exclusive flock on its lock file.
 * lockLogArchive tries the lock without blocking until it succeeds, time runs out or the caller
 * stops it; once it has the lock, it checks that the path still names that file and then writes
 * its process id. The handle it gives out runs unlock when the last copy goes. When the wait ends
 * without the lock, the id is read back to name the holder, which archiveBusyText puts into words.
 */
#include "logger/archive_lock.h"

#include "logger/archive_files.h"
#include "platform/monotonic_clock.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int RETRY_MS = 20;

// Removed while still held, so the folder keeps only the archive's files; a
// waiter that then gets the lock on the removed file sees that and opens anew.
void unlock(ArchiveLock* lock)
{
    if (lock->fd >= 0) {
        unlink(lock->path.c_str());
        close(lock->fd);
    }
    delete lock;
}

// Whether fd is still the file at path (not one removed by its last holder).
bool stillAt(int fd, const std::string& path)
{
    // Device and inode together identify a file, so a new file under the same name differs from
    // the one still open. A path that is gone counts as different too.
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

// A short text file's first line, at most size bytes; empty when unreadable.
std::string firstLine(int fd, std::size_t size)
{
    std::string text(size, '\0');
    ssize_t got = pread(fd, text.data(), size, 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text.substr(0, text.find('\n'));
}

// The holder may have the lock but not have written its id yet; pid then stays 0.
ArchiveHolder holderOf(int fd)
{
    ArchiveHolder holder;
    std::string pid = firstLine(fd, 32);
    char* end = nullptr;
    long number = std::strtol(pid.c_str(), &end, 10);
    // The whole line must be a number, so "12x" is refused, and the upper bound keeps the cast to
    // int in range.
    if (pid.empty() || *end != '\0' || number <= 0 || number > 0x3fffffff)
        return holder;
    holder.pid = static_cast<int>(number);
    // The process may have ended by now; program then stays empty while pid is still reported.
    int comm = open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (comm >= 0) {
        holder.program = firstLine(comm, 64);
        close(comm);
    }
    return holder;
}

bool writePid(int fd)
{
    std::string pid = std::to_string(getpid()) + "\n";
    return ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

} // namespace

ArchiveStatus lockLogArchive(const std::string& folder, const std::string& name, int waitMs,
    const KeepWaitingFn& keepWaiting, ArchiveLockHandle* lock, ArchiveHolder* holder)
{
    ArchiveStatus made = makePrivateFolder(folder);
    if (made.result != ARCHIVE_OK)
        return made;
    std::string path = folder + "/" + name + ".lock";
    // flock has no time-out: tried again until the deadline.
    std::int64_t deadline = deadlineAfterMs(waitMs);
    int fd = -1;
    for (;;) {
        // Later tries reuse the descriptor until it is set back to -1. O_NOFOLLOW makes a symbolic
        // link at the path an error, and O_CLOEXEC keeps a program executed meanwhile from
        // inheriting the descriptor and with it the lock.
        if (fd < 0)
            fd = open(path.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return ArchiveStatus { ARCHIVE_WRITE_FAILED, path, errno };
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The previous holder may have removed the file after it was opened here. A lock on it
            // would not exclude a process that opens the path anew, so the new file is tried at
            // once.
            if (stillAt(fd, path))
                break;
            close(fd);
            fd = -1;
            continue;
        }
        int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            close(fd);
            return ArchiveStatus { ARCHIVE_WRITE_FAILED, path, error };
        }
        // Tested after a try, so a waitMs of 0 still makes one attempt.
        if (deadlinePassed(deadline) || (keepWaiting && !keepWaiting())) {
            *holder = holderOf(fd);
            close(fd);
            return ArchiveStatus { ARCHIVE_BUSY, path, 0 };
        }
        // Cut to the deadline: with 5 ms left the pause is 5 ms, not RETRY_MS.
        sleepUntil(std::min(deadline, deadlineAfterMs(RETRY_MS)));
    }
    if (!writePid(fd)) {
        int error = errno;
        close(fd);
        return ArchiveStatus { ARCHIVE_WRITE_FAILED, path, error };
    }
    *lock = ArchiveLockHandle(new ArchiveLock { fd, path }, unlock);
    return ARCHIVE_STATUS_OK;
}

std::string archiveBusyText(const ArchiveStatus& busy, const ArchiveHolder& holder)
{
    constexpr std::string_view LOCK_SUFFIX = ".lock";
    std::string archive = busy.path;
    if (archive.size() > LOCK_SUFFIX.size() && archive.ends_with(LOCK_SUFFIX))
        archive.resize(archive.size() - LOCK_SUFFIX.size());
    std::string who = "another process";
    if (holder.pid > 0)
        who = "process " + std::to_string(holder.pid) + (holder.program.empty() ? "" : " (" + holder.program + ")");
    return "the log archive " + archive + " is being downloaded by " + who + "; wait for it to end, then download again";
}
