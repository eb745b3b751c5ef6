/*
 * Adds a stdio stream to a locked temporary file and takes it from creation to a final name or
 * removal. After createPartFile the caller writes through the stream, calls finishPartFile, then
 * publishes or replaces; discardPartFile serves before or after finishing.
 */
#include "output/part_file.h"

#include "output/output_file.h"

#include <cerrno>

namespace {

constexpr char PART_SUFFIX[] = ".part";

} // namespace

bool createPartFile(const std::string& folder, const std::string& name, PartFile* part)
{
    TemporaryFile created;
    DurableResult made = createTemporaryFile(pathInFolder(folder, name), PART_SUFFIX, 0644, &created);
    if (made.step != DURABLE_OK) {
        errno = made.error;
        return false;
    }
    std::FILE* file = fdopen(created.fd, "w");
    if (!file) {
        // Saved because the cleanup may overwrite errno before the caller reads it.
        int error = errno;
        discardTemporaryFile(&created);
        errno = error;
        return false;
    }
    // The stream now owns the descriptor; a number left here could get it closed twice.
    created.fd = -1;  // the stream's now
    *part = PartFile { created, file };
    return true;
}

bool finishPartFile(PartFile* part)
{
    bool finished = finishStream(part->file);
    // Cleared even on failure, so a following discardPartFile does not close the stream again.
    part->file = nullptr;
    return finished;
}

PublishResult publishPartFile(PartFile* part)
{
    DurableResult published = publishTemporaryFile(part, DURABLE_KEEP_EXISTING);
    errno = published.error;
    switch (published.step) {
    case DURABLE_OK:
        return PART_PUBLISHED;
    case DURABLE_NAME_TAKEN:
        return PART_NAME_TAKEN;
    default:
        return PART_NOT_PUBLISHED;
    }
}

bool replaceWithPartFile(PartFile* part)
{
    DurableResult replaced = publishTemporaryFile(part, DURABLE_REPLACE);
    errno = replaced.error;
    return replaced.step == DURABLE_OK;
}

void discardPartFile(PartFile* part)
{
    if (part->file)
        std::fclose(part->file);
    part->file = nullptr;
    discardTemporaryFile(part);
}

int removeAbandonedPartFiles(const std::string& folder, const std::string& finalSuffix)
{
    return removeAbandonedTemporaryFiles(folder, finalSuffix, PART_SUFFIX);
}
