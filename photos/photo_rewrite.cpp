#include "photos/photo_rewrite.h"

#include "platform/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Photos beyond this are not read into memory.
constexpr off_t MAX_PHOTO_BYTES = off_t { 1 } << 31;

PhotoFileOutcome systemFailure(PhotoFileStep step, int error)
{
    return PhotoFileOutcome { step, std::strerror(error) };
}

PhotoFileOutcome metadataFailure(const MetadataOutcome& outcome)
{
    return PhotoFileOutcome { outcome.result == METADATA_NOT_IMAGE ? PHOTO_FILE_NOT_IMAGE : PHOTO_FILE_DAMAGED,
        outcome.reason };
}

PhotoFileOutcome durableFailure(const DurableResult& result)
{
    return PhotoFileOutcome { PHOTO_FILE_WRITE_FAILED,
        std::string(result.step == DURABLE_CREATE_FAILED ? "cannot create a file beside it: " : "cannot write: ")
            + std::strerror(result.error) };
}

// The file a path names, through symbolic links: a link stays a link.
std::string realFile(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

PhotoFileOutcome readPhotoBytes(const std::string& path, std::vector<unsigned char>* bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(PHOTO_FILE_READ_FAILED, errno);
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MAX_PHOTO_BYTES) {
        int error = errno;
        close(fd);
        if (error == 0 || !S_ISREG(status.st_mode))
            return PhotoFileOutcome { PHOTO_FILE_READ_FAILED, S_ISREG(status.st_mode) ? "too large" : "not a file" };
        return systemFailure(PHOTO_FILE_READ_FAILED, error);
    }
    bytes->resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            int error = got < 0 ? errno : EIO;
            close(fd);
            return systemFailure(PHOTO_FILE_READ_FAILED, error);
        }
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    return {};
}

PhotoFileOutcome readPhotoFile(const std::string& path, PhotoFacts* facts)
{
    std::vector<unsigned char> bytes;
    if (PhotoFileOutcome read = readPhotoBytes(path, &bytes); read.step != PHOTO_FILE_OK)
        return read;
    MetadataOutcome outcome = readPhotoFacts(bytes, facts);
    return outcome.result == METADATA_OK ? PhotoFileOutcome {} : metadataFailure(outcome);
}

PhotoFileOutcome sidecarHasPosition(const std::string& sidecarPath, bool* hasPosition)
{
    *hasPosition = false;
    struct stat status;
    if (stat(sidecarPath.c_str(), &status) != 0 && errno == ENOENT)
        return {};
    std::vector<unsigned char> bytes;
    if (PhotoFileOutcome read = readPhotoBytes(sidecarPath, &bytes); read.step != PHOTO_FILE_OK)
        return read;
    MetadataOutcome outcome = xmpHasPosition(std::string(bytes.begin(), bytes.end()), hasPosition);
    return outcome.result == METADATA_OK ? PhotoFileOutcome {} : metadataFailure(outcome);
}

namespace {

PhotoFileOutcome rewritableStatus(const std::string& path, struct stat* status)
{
    if (stat(path.c_str(), status) != 0)
        return systemFailure(PHOTO_FILE_READ_FAILED, errno);
    // The rename would replace a read-only photo all the same: its mode is the
    // user's word, for root too.
    if (access(path.c_str(), W_OK) != 0 || (status->st_mode & 0222) == 0)
        return PhotoFileOutcome { PHOTO_FILE_READ_ONLY, "the photo is read-only" };
    return {};
}

} // namespace

PhotoFileOutcome checkRewritable(const std::string& path)
{
    struct stat status;
    return rewritableStatus(realFile(path), &status);
}

PhotoFileOutcome prepareRewrite(const std::string& givenPath, const TagValues& values, PreparedRewrite* prepared)
{
    std::string path = realFile(givenPath);
    struct stat status;
    if (PhotoFileOutcome rewritable = rewritableStatus(path, &status); rewritable.step != PHOTO_FILE_OK)
        return rewritable;
    std::vector<unsigned char> bytes;
    if (PhotoFileOutcome read = readPhotoBytes(path, &bytes); read.step != PHOTO_FILE_OK)
        return read;
    std::vector<unsigned char> tagged;
    if (MetadataOutcome written = writeExifValues(bytes, values, &tagged); written.result != METADATA_OK)
        return metadataFailure(written);

    TemporaryFile temporary;
    if (DurableResult made = createTemporaryFile(path, REWRITE_SUFFIX, 0600, &temporary); made.step != DURABLE_OK)
        return durableFailure(made);
    DurableResult result = writeTemporaryFile(&temporary,
        std::string_view(reinterpret_cast<const char*>(tagged.data()), tagged.size()));
    if (result.step == DURABLE_OK && fchmod(temporary.fd, status.st_mode & 07777) != 0)
        result = DurableResult { DURABLE_WRITE_FAILED, errno, temporary.path };
    if (result.step == DURABLE_OK && fchown(temporary.fd, status.st_uid, status.st_gid) != 0 && getuid() == 0)
        result = DurableResult { DURABLE_WRITE_FAILED, errno, temporary.path };
    if (result.step != DURABLE_OK) {
        discardTemporaryFile(&temporary);
        return durableFailure(result);
    }
    prepared->path = path;
    prepared->temporary = temporary;
    prepared->tagged = std::move(tagged);
    prepared->values = values;
    prepared->times[0] = status.st_atim;
    prepared->times[1] = status.st_mtim;
    return {};
}

namespace {

// The rest of one rewrite once its copy is synced: closed, read back from the
// disk (what will stand under the photo's name), times given, renamed.
PhotoFileOutcome publishRewrite(PreparedRewrite* prepared)
{
    TemporaryFile& temporary = prepared->temporary;
    int fd = temporary.fd;
    temporary.fd = -1;
    if (close(fd) != 0) {
        int error = errno;
        discardTemporaryFile(&temporary);
        return systemFailure(PHOTO_FILE_WRITE_FAILED, error);
    }
    std::vector<unsigned char> readBack;
    if (readPhotoBytes(temporary.path, &readBack).step != PHOTO_FILE_OK || readBack != prepared->tagged
        || !holdsExifValues(readBack, prepared->values)) {
        discardTemporaryFile(&temporary);
        return PhotoFileOutcome { PHOTO_FILE_VERIFY_FAILED, "the tagged copy did not read back right" };
    }
    // Photo managers sort by the file's time.
    if (utimensat(AT_FDCWD, temporary.path.c_str(), prepared->times, 0) != 0
        || std::rename(temporary.path.c_str(), prepared->path.c_str()) != 0) {
        int error = errno;
        discardTemporaryFile(&temporary);
        return systemFailure(PHOTO_FILE_WRITE_FAILED, error);
    }
    close(temporary.lockFd);
    temporary.lockFd = -1;
    return {};
}

} // namespace

namespace {

// One sync per file system writes every copy's data: a sync per photo would
// cost more than all the rest of the run. A copy whose sync failed gets its
// outcome and *failed.
void syncCopies(std::vector<PreparedRewrite>* batch, std::vector<PhotoFileOutcome>* outcomes,
    std::vector<bool>* failed)
{
    std::vector<dev_t> synced;
    for (std::size_t i = 0; i < batch->size(); ++i) {
        struct stat status;
        if (fstat((*batch)[i].temporary.fd, &status) != 0) {
            (*failed)[i] = true;
            (*outcomes)[i] = systemFailure(PHOTO_FILE_WRITE_FAILED, errno);
            continue;
        }
        if (std::find(synced.begin(), synced.end(), status.st_dev) != synced.end())
            continue;
        synced.push_back(status.st_dev);
        if (syncfs((*batch)[i].temporary.fd) == 0)
            continue;
        int error = errno;
        for (std::size_t j = i; j < batch->size(); ++j) {
            struct stat other;
            if (fstat((*batch)[j].temporary.fd, &other) == 0 && other.st_dev == status.st_dev) {
                (*failed)[j] = true;
                (*outcomes)[j] = systemFailure(PHOTO_FILE_WRITE_FAILED, error);
            }
        }
    }
}

} // namespace

std::vector<PhotoFileOutcome> commitRewrites(std::vector<PreparedRewrite>* batch)
{
    std::vector<PhotoFileOutcome> outcomes(batch->size());
    std::vector<bool> failed(batch->size(), false);
    syncCopies(batch, &outcomes, &failed);
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < batch->size(); ++i) {
        PreparedRewrite& prepared = (*batch)[i];
        if (failed[i]) {
            discardTemporaryFile(&prepared.temporary);
            continue;
        }
        outcomes[i] = publishRewrite(&prepared);
        std::string folder = folderOfPath(prepared.path);
        if (outcomes[i].step == PHOTO_FILE_OK && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        if (DurableResult result = syncFolder(folder); result.step != DURABLE_OK)
            for (std::size_t i = 0; i < batch->size(); ++i)
                if (outcomes[i].step == PHOTO_FILE_OK && folderOfPath((*batch)[i].path) == folder)
                    outcomes[i] = PhotoFileOutcome { PHOTO_FILE_WRITE_FAILED,
                        std::string("tagged, but its folder could not be synced: ") + std::strerror(result.error) };
    return outcomes;
}

PhotoFileOutcome rewritePhoto(const std::string& path, const TagValues& values)
{
    std::vector<PreparedRewrite> batch(1);
    if (PhotoFileOutcome prepared = prepareRewrite(path, values, &batch[0]); prepared.step != PHOTO_FILE_OK)
        return prepared;
    return commitRewrites(&batch).at(0);
}

PhotoFileOutcome writeSidecar(const std::string& sidecarPath, const TagValues& values)
{
    std::vector<unsigned char> bytes;
    mode_t mode = 0666;
    struct stat status;
    if (stat(sidecarPath.c_str(), &status) == 0) {
        if (access(sidecarPath.c_str(), W_OK) != 0 || (status.st_mode & 0222) == 0)
            return PhotoFileOutcome { PHOTO_FILE_READ_ONLY, "its sidecar is read-only" };
        if (PhotoFileOutcome read = readPhotoBytes(sidecarPath, &bytes); read.step != PHOTO_FILE_OK)
            return read;
        mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return systemFailure(PHOTO_FILE_READ_FAILED, errno);
    }
    std::string packet;
    MetadataOutcome written = writeXmpValues(std::string(bytes.begin(), bytes.end()), values, &packet);
    if (written.result != METADATA_OK)
        return metadataFailure(written);
    if (DurableResult result = writeFileWhole(sidecarPath, packet, mode); result.step != DURABLE_OK)
        return durableFailure(result);
    std::vector<unsigned char> readBack;
    if (readPhotoBytes(sidecarPath, &readBack).step != PHOTO_FILE_OK
        || !holdsXmpValues(std::string(readBack.begin(), readBack.end()), values))
        return PhotoFileOutcome { PHOTO_FILE_VERIFY_FAILED, "the sidecar did not read back right" };
    return {};
}

std::string sidecarPathOf(const std::string& photoPath)
{
    return photoPath + ".xmp";
}

int removeRewriteLeftovers(const std::string& folder)
{
    return removeAbandonedTemporaryFiles(folder, "", REWRITE_SUFFIX);
}
