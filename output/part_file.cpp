#include "output/part_file.h"

#include "output/output_file.h"
#include "platform/durable_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char PART_SUFFIX[] = ".part";
constexpr int CREATE_TRIES = 16;

void releaseLock(PartFile* part)
{
    if (part->lockFd >= 0)
        close(part->lockFd);
    part->lockFd = -1;
}

} // namespace

bool isPartFileName(const std::string& name, const std::string& finalSuffix)
{
    // "." final name "." tag ".part": the tag's six characters from randomTag.
    constexpr std::size_t TAG = 6;
    std::size_t suffix = sizeof PART_SUFFIX - 1;
    if (name.size() < 1 + finalSuffix.size() + 1 + TAG + suffix || name[0] != '.'
        || name.compare(name.size() - suffix, suffix, PART_SUFFIX) != 0)
        return false;
    std::size_t tag = name.size() - suffix - TAG;
    for (std::size_t i = tag; i < tag + TAG; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])) && !(name[i] >= 'a' && name[i] <= 'z'))
            return false;
    return name[tag - 1] == '.' && name.compare(tag - 1 - finalSuffix.size(), finalSuffix.size(), finalSuffix) == 0;
}

bool createPartFile(const std::string& folder, const std::string& name, PartFile* part)
{
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
        TemporaryFile created;
        DurableResult made = createTemporaryFile(pathInFolder(folder, name), PART_SUFFIX, 0644, &created);
        if (made.step != DURABLE_OK) {
            errno = made.error;
            return false;
        }
        int fd = created.fd;
        // A cleaner may have taken the fresh file for an abandoned one between
        // the create and the lock: then it is gone, and another name is tried.
        struct stat status;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &status) != 0 || status.st_nlink == 0) {
            close(fd);
            continue;
        }
        int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        std::FILE* file = lockFd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!file) {
            int error = errno;
            unlink(created.path.c_str());
            if (lockFd >= 0)
                close(lockFd);
            close(fd);
            errno = error;
            return false;
        }
        *part = PartFile { file, lockFd, created.path, created.finalPath };
        return true;
    }
    errno = EEXIST;
    return false;
}

bool finishPartFile(PartFile* part)
{
    bool finished = finishOutputFile(part->file);
    part->file = nullptr;
    return finished;
}

PublishResult publishPartFile(PartFile* part)
{
    DurableResult published = publishTemporaryFile(TemporaryFile { -1, part->path, part->finalPath },
        DURABLE_KEEP_EXISTING);
    if (published.step == DURABLE_NAME_TAKEN || published.step == DURABLE_RENAME_FAILED) {
        errno = published.error;
        return published.step == DURABLE_NAME_TAKEN ? PART_NAME_TAKEN : PART_NOT_PUBLISHED;
    }
    releaseLock(part);
    errno = published.error;
    return published.step == DURABLE_OK ? PART_PUBLISHED : PART_NOT_PUBLISHED;
}

bool replaceWithPartFile(PartFile* part)
{
    DurableResult replaced = publishTemporaryFile(TemporaryFile { -1, part->path, part->finalPath }, DURABLE_REPLACE);
    releaseLock(part);
    errno = replaced.error;
    return replaced.step == DURABLE_OK;
}

void discardPartFile(PartFile* part)
{
    if (part->file)
        std::fclose(part->file);
    part->file = nullptr;
    if (!part->path.empty())
        unlink(part->path.c_str());
    releaseLock(part);
}

int removeAbandonedPartFiles(const std::string& folder, const std::string& finalSuffix)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!isPartFileName(name, finalSuffix))
            continue;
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
