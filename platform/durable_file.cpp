#include "platform/durable_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int CREATE_TRIES = 16;

DurableResult failed(DurableStep step, const std::string& path, int error)
{
    return DurableResult { step, error, path };
}

std::string randomTag()
{
    static thread_local std::mt19937_64 generator { std::random_device {}() };
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(6, '0');
    for (char& c : tag)
        c = digits[generator() % (sizeof digits - 1)];
    return tag;
}

// Without either atomic form: the name is tested and taken at once; only a
// file that appears in between could be replaced.
bool renameIfFree(const TemporaryFile& file)
{
    struct stat status;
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
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (link(file.path.c_str(), file.finalPath.c_str()) == 0) {
        unlink(file.path.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return renameIfFree(file);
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
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info;
        if (!part.empty() && stat(part.c_str(), &info) != 0) {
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

DurableResult createTemporaryFile(const std::string& finalPath, const std::string& suffix, mode_t mode,
    TemporaryFile* file)
{
    std::size_t slash = finalPath.rfind('/');
    std::string folderPart = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    std::string base = finalPath.substr(folderPart.size());
    std::string path;
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
        path = folderPart + "." + base + "." + randomTag() + suffix;
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            *file = TemporaryFile { fd, path, finalPath };
            return DURABLE_DONE;
        }
        if (errno != EEXIST)
            return failed(DURABLE_CREATE_FAILED, path, errno);
    }
    return failed(DURABLE_CREATE_FAILED, path, EEXIST);
}

DurableResult writeTemporaryFile(TemporaryFile* file, std::string_view bytes)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t written = write(file->fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failed(DURABLE_WRITE_FAILED, file->path, written == 0 ? ENOSPC : errno);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return DURABLE_DONE;
}

DurableResult finishTemporaryFile(TemporaryFile* file)
{
    int error = fsync(file->fd) == 0 ? 0 : errno;
    if (close(file->fd) != 0 && error == 0)
        error = errno;
    file->fd = -1;
    if (error != 0)
        return failed(DURABLE_WRITE_FAILED, file->path, error);
    return DURABLE_DONE;
}

DurableResult publishTemporaryFile(const TemporaryFile& file, DurableReplace replace)
{
    bool renamed = replace == DURABLE_REPLACE ? std::rename(file.path.c_str(), file.finalPath.c_str()) == 0
                                              : takeFreeName(file);
    if (!renamed)
        return failed(errno == EEXIST && replace == DURABLE_KEEP_EXISTING ? DURABLE_NAME_TAKEN : DURABLE_RENAME_FAILED,
            file.finalPath, errno);
    return syncFolder(folderOfPath(file.finalPath));
}

void discardTemporaryFile(TemporaryFile* file)
{
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
    if (!file->path.empty())
        unlink(file->path.c_str());
}

DurableResult writeFileWhole(const std::string& path, std::string_view bytes, mode_t mode)
{
    TemporaryFile file;
    DurableResult result = createTemporaryFile(path, ".tmp", mode, &file);
    if (result.step != DURABLE_OK)
        return result;
    result = writeTemporaryFile(&file, bytes);
    if (result.step == DURABLE_OK)
        result = finishTemporaryFile(&file);
    if (result.step == DURABLE_OK)
        result = publishTemporaryFile(file, DURABLE_REPLACE);
    if (result.step != DURABLE_OK && result.step != DURABLE_SYNC_FAILED)
        discardTemporaryFile(&file);
    return result;
}
