/*
 * Carries out the archive's file operations through the platform's durable-file functions and
 * turns their results into ArchiveStatus, keeping the path and error number they report. Reading
 * is done here with plain POSIX calls. The modes passed on, 0700 for folders and 0600 for files,
 * give access to the owner alone.
 */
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

} // namespace

ArchiveStatus makePrivateFolder(const std::string& path)
{
    return archiveStatusOf(makeFolders(path, 0700));
}

ArchiveStatus createPrivateFile(const std::string& path)
{
    return archiveStatusOf(createEmptyFile(path, 0600));
}

ArchiveStatus writeFileTail(const std::string& path, std::int64_t offset, std::span<const unsigned char> bytes)
{
    return archiveStatusOf(writeFileAt(path, offset, bytes));
}

ArchiveStatus replaceFileWhole(const std::string& path, const std::string& text)
{
    return archiveStatusOf(writeFileWhole(path, text, 0600));
}

ArchiveStatus readWholeFile(const std::string& path, std::vector<unsigned char>* content)
{
    // Emptied first, so old bytes never mix with new ones. After a failed read it may hold the
    // part that was read before the error.
    content->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno == ENOENT ? ARCHIVE_NOT_FOUND : ARCHIVE_READ_FAILED, path, errno);
    struct stat info;
    // The size only saves reallocations; the loop reads to the end of the file even when it has
    // grown or fstat failed.
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        content->reserve(static_cast<std::size_t>(info.st_size));
    unsigned char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved before close, which can change errno.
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
