#include "logger/archive_files.h"

#include "platform/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ArchiveStatus failed(ArchiveResult result, const std::string& path, int error)
{
    return ArchiveStatus { result, path, error };
}

// Durable steps as the archive reports them: the folder's own failures are
// ARCHIVE_FOLDER_FAILED, every other one a failed write.
ArchiveStatus archiveStatusOf(const DurableResult& result)
{
    if (result.step == DURABLE_OK)
        return ARCHIVE_STATUS_OK;
    return failed(result.step == DURABLE_FOLDER_FAILED ? ARCHIVE_FOLDER_FAILED : ARCHIVE_WRITE_FAILED, result.path,
        result.error);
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
    return archiveStatusOf(makeFolders(path, 0700));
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
    return archiveStatusOf(syncFolder(folderOfPath(path)));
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
    else if (fdatasync(fd) != 0)  // the data and the size; the times may wait
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return failed(ARCHIVE_WRITE_FAILED, path, error);
    return ARCHIVE_STATUS_OK;
}

ArchiveStatus replaceFileWhole(const std::string& path, const std::string& text)
{
    return archiveStatusOf(writeFileWhole(path, text, 0600));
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
