#include "logger/archive_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ArchiveStatus failed(ArchiveResult result, const std::string& path, int error)
{
    return ArchiveStatus { result, path, error };
}

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new or renamed entry is on the disk only once its folder is synced.
// Folders of file systems that cannot sync them (EINVAL) are taken as they are.
ArchiveStatus syncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(ARCHIVE_WRITE_FAILED, folder, errno);
    int error = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    if (error != 0 && error != EINVAL)
        return failed(ARCHIVE_WRITE_FAILED, folder, error);
    return ARCHIVE_STATUS_OK;
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size, std::int64_t offset)
{
    while (size > 0) {
        ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

} // namespace

ArchiveStatus makePrivateFolder(const std::string& path)
{
    if (path.empty())
        return failed(ARCHIVE_FOLDER_FAILED, path, ENOENT);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return ARCHIVE_STATUS_OK;
        return failed(ARCHIVE_FOLDER_FAILED, path, ENOTDIR);
    }
    std::string parent = folderOf(path);
    if (parent != path && parent != "." && parent != "/") {
        ArchiveStatus made = makePrivateFolder(parent);
        if (made.result != ARCHIVE_OK)
            return made;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return failed(ARCHIVE_FOLDER_FAILED, path, errno);
    return ARCHIVE_STATUS_OK;
}

ArchiveStatus createPrivateFile(const std::string& path)
{
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(ARCHIVE_WRITE_FAILED, path, errno);
    int error = fsync(fd) == 0 ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        unlink(path.c_str());
        return failed(ARCHIVE_WRITE_FAILED, path, error);
    }
    return syncFolder(folderOf(path));
}

ArchiveStatus writeFileTail(const std::string& path, std::int64_t offset, std::span<const unsigned char> bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(ARCHIVE_WRITE_FAILED, path, errno);
    int error = 0;
    if (!writeAll(fd, bytes.data(), bytes.size(), offset))
        error = errno;
    else if (ftruncate(fd, static_cast<off_t>(offset + static_cast<std::int64_t>(bytes.size()))) != 0)
        error = errno;
    else if (fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(ARCHIVE_WRITE_FAILED, path, error);
    return ARCHIVE_STATUS_OK;
}

ArchiveStatus replaceFileWhole(const std::string& path, const std::string& text)
{
    std::string folder = folderOf(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string temporary = folder + "/." + base + ".tmp";
    // A temporary file a killed writer left is ours to reuse.
    int fd = open(temporary.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed(ARCHIVE_WRITE_FAILED, temporary, errno);
    int error = 0;
    if (!writeAll(fd, reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0))
        error = errno;
    else if (fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
        ArchiveStatus status = failed(ARCHIVE_WRITE_FAILED, path, errno);
        unlink(temporary.c_str());
        return status;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return failed(ARCHIVE_WRITE_FAILED, temporary, error);
    }
    return syncFolder(folder);
}

ArchiveStatus readWholeFile(const std::string& path, std::vector<unsigned char>* content)
{
    content->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno == ENOENT ? ARCHIVE_NOT_FOUND : ARCHIVE_READ_FAILED, path, errno);
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        content->reserve(static_cast<std::size_t>(info.st_size));
    unsigned char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            return failed(ARCHIVE_READ_FAILED, path, error);
        }
        if (got == 0)
            break;
        content->insert(content->end(), buffer, buffer + got);
    }
    close(fd);
    return ARCHIVE_STATUS_OK;
}
