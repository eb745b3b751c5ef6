#include "output/gpx_file_policy.h"

#include "output/gpx_file_compare.h"
#include "output/output_file.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char GPX_SUFFIX[] = ".gpx";

std::string systemReason(int error)
{
    return std::strerror(error);
}

// Creates the part file for name in the first location that takes it; a
// location whose final name is taken is the one, as with any output file.
bool openGpxPart(GpxTarget* target, const std::string& name)
{
    int error = 0;
    std::string refused;
    for (const std::string& location : outputLocations(target->folder)) {
        std::string finalPath = pathInFolder(location, name);
        bool taken = fileExists(finalPath);
        if (createPartFile(location, name, &target->part))
            return true;
        error = errno;
        refused = finalPath;
        if (taken)
            break;
    }
    target->failure = refused + ": cannot create a file in its folder: " + systemReason(error);
    target->skipped.push_back({ refused, "cannot create a file in its folder: " + systemReason(error) });
    return false;
}

void failWrite(GpxTarget* target, const char* what)
{
    int error = errno;
    target->failure = target->part.finalPath + ": " + what + ": " + systemReason(error);
    discardPartFile(&target->part);
    target->open = false;
    target->writeFailed = true;
}

// The written file takes its name, or stays out when that name holds a file
// that is not an earlier copy of it.
GpxWriteResult publishGpxFile(GpxTarget* target)
{
    PartFile* part = &target->part;
    switch (publishPartFile(part)) {
    case PART_PUBLISHED:
        target->files.push_back({ part->finalPath, GPX_FILE_NEW });
        return GPX_WRITTEN;
    case PART_NOT_PUBLISHED:
        failWrite(target, "cannot give the file its name");
        return GPX_WRITE_FAILED;
    case PART_NAME_TAKEN:
        break;
    }
    switch (compareGpxFiles(part->finalPath, part->path)) {
    case GPX_SAME_POINTS:
        target->files.push_back({ part->finalPath, GPX_FILE_UNCHANGED });
        discardPartFile(part);
        return GPX_WRITTEN;
    case GPX_EARLIER_COPY:
        if (!replaceWithPartFile(part)) {
            failWrite(target, "cannot replace the earlier copy");
            return GPX_WRITE_FAILED;
        }
        target->files.push_back({ part->finalPath, GPX_FILE_UPDATED });
        return GPX_WRITTEN;
    case GPX_OTHER_FILE:
        break;
    }
    target->failure = part->finalPath + ": " + GPX_OTHER_FILE_REASON;
    target->skipped.push_back({ part->finalPath, GPX_OTHER_FILE_REASON, GPX_SKIP_OTHER_FILE });
    discardPartFile(part);
    return GPX_NAME_TAKEN;
}

// Completes the open file: footer, flush, sync, then its name.
GpxWriteResult closeGpxFile(GpxTarget* target)
{
    target->open = false;
    bool ended = endGpxTrack(target->part.file) && writeGpxFooter(target->part.file);
    if (!finishPartFile(&target->part) || !ended) {
        failWrite(target, "cannot write");
        return GPX_WRITE_FAILED;
    }
    GpxWriteResult published = publishGpxFile(target);
    if (published == GPX_NAME_TAKEN && target->mode == GPX_FILE_PER_TRACK)
        ++target->skippedTracks;
    return published;
}

void beginTrack(GpxTarget* target, const LogPoint& point, std::int64_t shiftSeconds)
{
    if (target->open) {
        if (target->mode == GPX_FILE_PER_TRACK) {
            if (closeGpxFile(target) == GPX_WRITE_FAILED)
                return;
        } else if (!endGpxTrack(target->part.file)) {
            failWrite(target, "cannot write");
            return;
        }
    }
    ++target->trackCount;
    if (!target->open) {
        std::string name = gpxFileName(point, target->mode, shiftSeconds);
        target->open = openGpxPart(target, name);
        if (!target->open)
            ++target->skippedTracks;
        else if (!writeGpxHeader(target->part.file))
            failWrite(target, "cannot write");
    }
    if (target->open && !target->writeFailed && !beginGpxTrack(target->part.file, target->trackCount))
        failWrite(target, "cannot write");
}

} // namespace

bool beginsTrack(const LogPoint& point, int recordNumber)
{
    return (point.flags & LOG_FLAG_TRACK_START) || recordNumber == 1;
}

GpxTarget makeGpxTarget(GpxFileMode mode, const std::string& folder)
{
    GpxTarget target;
    target.mode = mode;
    target.folder = folder;
    return target;
}

void removeAbandonedGpxParts(const std::string& folder)
{
    for (const std::string& location : outputLocations(folder))
        removeAbandonedPartFiles(location, GPX_SUFFIX);
}

GpxWriteResult writeGpxRecords(GpxTarget* target, const unsigned char* records, int length,
    const std::int64_t* shiftSeconds)
{
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(records + offset);
        std::int64_t shift = shiftSeconds ? shiftSeconds[offset / LOG_RECORD_SIZE] : 0;
        ++target->recordCount;
        if (beginsTrack(point, target->recordCount))
            beginTrack(target, point, shift);
        if (target->open && !target->writeFailed && !writeGpxPoint(target->part.file, point, shift))
            failWrite(target, "cannot write");
        if (target->writeFailed)
            return GPX_WRITE_FAILED;
        if (!target->open && target->mode != GPX_FILE_PER_TRACK)
            return GPX_NOT_CREATED;
    }
    return GPX_WRITTEN;
}

void abandonGpxTarget(GpxTarget* target)
{
    if (!target->open)
        return;
    target->open = false;
    discardPartFile(&target->part);
}

GpxWriteResult finishGpxTarget(GpxTarget* target)
{
    if (target->open)
        return closeGpxFile(target);
    if (target->writeFailed)
        return GPX_WRITE_FAILED;
    return GPX_NOT_CREATED;
}

const char* gpxFileOutcomeWord(GpxFileOutcome outcome)
{
    switch (outcome) {
    case GPX_FILE_NEW: return "new";
    case GPX_FILE_UPDATED: return "updated";
    case GPX_FILE_UNCHANGED: return "unchanged";
    }
    return "new";
}
