/*
 * Writes files by way of a locked temporary file beside the target, and reports a failure as a
 * step, an errno and a path. The order is createTemporaryFile, writeTemporaryFile,
 * finishTemporaryFile, publishTemporaryFile, with discardTemporaryFile as the way out while the
 * final name is not yet given; writeFileWhole runs the whole chain. TemporaryFile carries the
 * state between them, and its lock is what removeAbandonedTemporaryFiles tests to tell a working
 * writer's file from a leftover. createEmptyFile, writeFileAt and finishStream work on their files
 * directly, without a temporary one.
 */
#include "platform/durable_file.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int CREATE_TRIES = 16;
// isTemporaryFileName counts on this exact length, so after a change leftovers with tags of the
// old length are no longer recognised.
constexpr std::size_t TAG_SIZE = 6;
constexpr char WHOLE_SUFFIX[] = ".tmp";

DurableResult failed(DurableStep step, const std::string& path, int error)
{
    return DurableResult { step, error, path };
}

std::string randomTag()
{
    // One generator per thread needs no lock. A repeated tag does no harm, since the exclusive
    // create refuses it and another is drawn.
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(TAG_SIZE, '0');
    for (char& c : tag)
        c = digits[generator() % (sizeof digits - 1)];
    return tag;
}

// Without either atomic form: the name is tested and taken at once; only a
// file that appears in between could be replaced.
bool renameIfFree(const TemporaryFile& file)
{
    struct stat status;
    // lstat rather than stat, so that a symbolic link whose target is gone still counts as a taken
    // name.
    if (lstat(file.finalPath.c_str(), &status) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(file.path.c_str(), file.finalPath.c_str()) == 0;
}

bool takeFreeName(const TemporaryFile& file)
{
    if (renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, file.finalPath.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These errors mean that the kernel or the file system lacks the no-replace rename, so another
    // way is tried. Others, EEXIST among them, are the final answer, and errno is left for the
    // caller to read.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // link refuses a taken name with EEXIST, so it is as exclusive as the rename; until the unlink
    // the file has both names.
    if (link(file.path.c_str(), file.finalPath.c_str()) == 0) {
        unlink(file.path.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return renameIfFree(file);
}

bool isTagCharacter(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'z');
}

// Writes all of bytes at offset, or at the file's current end for -1.
bool writeAll(int fd, std::string_view bytes, std::int64_t offset)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        // A call may take only part of the bytes, so the loop goes on with the rest; pwrite does
        // not move the file position, which is why offset is advanced by hand below.
        ssize_t written = offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing sets no errno, so one is supplied; trying again could
            // loop for ever.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        if (offset >= 0)
            offset += written;
    }
    return true;
}

DurableResult syncAndClose(int fd, const std::string& path)
{
    // The close runs even after a failed sync, so the descriptor is not leaked, and the earlier
    // error is the one reported.
    int error = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(DURABLE_WRITE_FAILED, path, error);
    return DURABLE_DONE;
}

void releaseLock(TemporaryFile* file)
{
    // The lock belongs to the open file that fd and lockFd share, so it goes only when both are
    // closed.
    if (file->lockFd >= 0)
        close(file->lockFd);
    file->lockFd = -1;
}

// The extension of path's file name (".json"), or the whole name when it has none.
std::string kindOf(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // A dot at the start marks a hidden name, not an extension: ".profile" stays whole, while
    // "a.tar.gz" gives ".gz".
    return dot == std::string::npos || dot == 0 ? name : name.substr(dot);
}

} // namespace

std::string folderOfPath(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

DurableResult makeFolders(const std::string& path, mode_t mode)
{
    if (path.empty())
        return failed(DURABLE_FOLDER_FAILED, path, ENOENT);
    // Goes through the prefixes from the shortest: "/a/b/c" gives "/a", "/a/b" and, once find
    // returns npos, the whole path. Searching from 1 skips the leading slash, which would give an
    // empty part.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info;
        if (!part.empty() && stat(part.c_str(), &info) != 0) {
            // EEXIST is let through because another process may have made the folder since the
            // stat; the check after the loop still finds out when the full path is no folder.
            if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
                return failed(DURABLE_FOLDER_FAILED, part, errno);
        } else if (!part.empty() && !S_ISDIR(info.st_mode)) {
            return failed(DURABLE_FOLDER_FAILED, part, ENOTDIR);
        }
        if (slash == std::string::npos)
            break;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return failed(DURABLE_FOLDER_FAILED, path, errno);
    if (!S_ISDIR(info.st_mode))
        return failed(DURABLE_FOLDER_FAILED, path, ENOTDIR);
    return DURABLE_DONE;
}

DurableResult syncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(DURABLE_SYNC_FAILED, folder, errno);
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    if (error != 0 && error != EINVAL && error != ENOTSUP)
        return failed(DURABLE_SYNC_FAILED, folder, error);
    return DURABLE_DONE;
}

DurableResult createEmptyFile(const std::string& path, mode_t mode)
{
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0)
        return failed(DURABLE_CREATE_FAILED, path, errno);
    DurableResult synced = syncAndClose(fd, path);
    if (synced.step != DURABLE_OK) {
        unlink(path.c_str());
        return synced;
    }
    // The file's own sync does not promise that its name is on the disk, so the folder follows.
    return syncFolder(folderOfPath(path));
}

DurableResult writeFileAt(const std::string& path, std::int64_t offset, std::span<const unsigned char> bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(DURABLE_WRITE_FAILED, path, errno);
    int error = 0;
    // offset must not be negative, since writeAll takes that as writing at the current position.
    // The cut comes after the write: 20 bytes at offset 100 leave a file of 120 bytes, whatever
    // stood behind them.
    if (!writeAll(fd, { reinterpret_cast<const char*>(bytes.data()), bytes.size() }, offset))
        error = errno;
    else if (ftruncate(fd, static_cast<off_t>(offset + static_cast<std::int64_t>(bytes.size()))) != 0)
        error = errno;
    else if (fdatasync(fd) != 0)  // the data and the size; the times may wait
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(DURABLE_WRITE_FAILED, path, error);
    return DURABLE_DONE;
}

bool finishStream(std::FILE* file)
{
    if (!file)
        return false;
    // A full or failing card may accept the write and refuse the data only
    // when it has to store it; the sync makes it tell now.
    int error = 0;
    // The error indicator may stem from an earlier write whose errno is gone, so EIO stands in
    // when errno is 0.
    if (std::fflush(file) != 0 || std::ferror(file))
        error = errno != 0 ? errno : EIO;
    else if (fsync(fileno(file)) != 0)
        error = errno;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    // Set last because fclose may have changed errno; after success it is 0.
    errno = error;
    return error == 0;
}

DurableResult createTemporaryFile(const std::string& finalPath, const std::string& suffix, mode_t mode,
    TemporaryFile* file)
{
    std::size_t slash = finalPath.rfind('/');
    std::string folderPart = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    std::string base = finalPath.substr(folderPart.size());
    std::string path;
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
        // For "logs/a.gpx" and ".part" this gives a name like "logs/.a.gpx.k3x09q.part". Staying
        // in the target's folder lets the later rename work, as it cannot cross file systems.
        path = folderPart + "." + base + "." + randomTag() + suffix;
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return failed(DURABLE_CREATE_FAILED, path, errno);
        // A cleaner may have taken the fresh file for an abandoned one between
        // the create and the lock: then it is gone, and another name is tried.
        struct stat status;
        // The link count is read after the lock is taken: from then on no cleaner that respects
        // the lock removes the file, so a count above 0 can be relied on.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0 || status.st_nlink == 0) {
            close(fd);
            continue;
        }
        // A second descriptor of the same open file keeps the lock once the
        // data's descriptor is closed.
        int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd < 0) {
            int error = errno;
            unlink(path.c_str());
            close(fd);
            return failed(DURABLE_CREATE_FAILED, path, error);
        }
        *file = TemporaryFile { fd, lockFd, path, finalPath };
        return DURABLE_DONE;
    }
    return failed(DURABLE_CREATE_FAILED, path, EEXIST);
}

DurableResult writeTemporaryFile(TemporaryFile* file, std::string_view bytes)
{
    if (!writeAll(file->fd, bytes, -1))
        return failed(DURABLE_WRITE_FAILED, file->path, errno);
    return DURABLE_DONE;
}

DurableResult finishTemporaryFile(TemporaryFile* file)
{
    int fd = file->fd;
    // Cleared before the close, so that a discardTemporaryFile after a failure here does not close
    // the same number again, which might by then belong to another file.
    file->fd = -1;
    return syncAndClose(fd, file->path);
}

DurableResult publishTemporaryFile(TemporaryFile* file, DurableReplace replace)
{
    bool renamed = replace == DURABLE_REPLACE ? std::rename(file->path.c_str(), file->finalPath.c_str()) == 0
                                              : takeFreeName(*file);
    // errno still stems from the failed rename or link here. The lock is kept, as the temporary
    // file is still in place under its own name.
    if (!renamed)
        return failed(errno == EEXIST && replace == DURABLE_KEEP_EXISTING ? DURABLE_NAME_TAKEN : DURABLE_RENAME_FAILED,
            file->finalPath, errno);
    releaseLock(file);
    return syncFolder(folderOfPath(file->finalPath));
}

void discardTemporaryFile(TemporaryFile* file)
{
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    // Removed while still locked, so that no cleaner takes the name meanwhile.
    if (!file->path.empty())
        unlink(file->path.c_str());
    releaseLock(file);
}

bool isTemporaryFileName(const std::string& name, const std::string& finalSuffix, const std::string& temporarySuffix)
{
    // "." final name "." tag temporarySuffix, the final name at least its suffix.
    const std::size_t suffix = temporarySuffix.size();
    // The length test keeps the subtractions below from wrapping round. With ".gpx" and ".part",
    // ".a.gpx.k3x09q.part" has 18 characters against a minimum of 17; its tag starts at 18 - 5 - 6
    // = 7, the dot is at 6 and ".gpx" at 2.
    if (name.size() < 1 + finalSuffix.size() + 1 + TAG_SIZE + suffix || name[0] != '.'
        || name.compare(name.size() - suffix, suffix, temporarySuffix) != 0)
        return false;
    const std::size_t tag = name.size() - suffix - TAG_SIZE;
    for (std::size_t i = tag; i < tag + TAG_SIZE; ++i)
        if (!isTagCharacter(name[i]))
            return false;
    return name[tag - 1] == '.' && name.compare(tag - 1 - finalSuffix.size(), finalSuffix.size(), finalSuffix) == 0;
}

int removeAbandonedTemporaryFiles(const std::string& folder, const std::string& finalSuffix,
    const std::string& temporarySuffix)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!isTemporaryFileName(name, finalSuffix, temporarySuffix))
            continue;
        // O_NONBLOCK keeps a FIFO of such a name from holding up the open, and O_NOFOLLOW refuses
        // a symbolic link; the S_ISREG test then leaves only regular files to remove.
        int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat status;
        // Removed while holding the lock, so that its writer cannot be between
        // create and lock on this very file unnoticed (it checks the link count).
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0
            && unlinkat(dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
        close(fd);
    }
    closedir(dir);
    return removed;
}

DurableResult writeFileWhole(const std::string& path, std::string_view bytes, mode_t mode)
{
    // The result is not needed: leftovers that cannot be removed do not hinder the write, which
    // takes a fresh name.
    removeAbandonedTemporaryFiles(folderOfPath(path), kindOf(path), WHOLE_SUFFIX);
    TemporaryFile file;
    DurableResult result = createTemporaryFile(path, WHOLE_SUFFIX, mode, &file);
    if (result.step != DURABLE_OK)
        return result;
    result = writeTemporaryFile(&file, bytes);
    if (result.step == DURABLE_OK)
        result = finishTemporaryFile(&file);
    if (result.step == DURABLE_OK)
        result = publishTemporaryFile(&file, DURABLE_REPLACE);
    // After DURABLE_SYNC_FAILED the rename has already happened and the lock is released, so no
    // temporary file is left to discard. After the other failures it still lies beside path, which
    // is untouched.
    if (result.step != DURABLE_OK && result.step != DURABLE_SYNC_FAILED)
        discardTemporaryFile(&file);
    return result;
}
