#include "output/gpx_file_policy.h"

namespace {

// Completes the open file; false (the file then removed) when any write
// into it failed or its data did not reach the device.
bool closeGpxFile(GpxTarget* target)
{
    bool ended = endGpxTrack(target->file) && writeGpxFooter(target->file);
    bool finished = finishOrRemoveOutputFile(target->file, target->path) && ended;
    target->file = nullptr;
    if (finished)
        target->files.push_back(target->path);
    else
        target->writeFailed = true;
    return finished;
}

void beginTrack(GpxTarget* target, const LogPoint& point, std::int64_t shiftSeconds)
{
    if (target->file) {
        if (target->mode == GPX_FILE_PER_TRACK) {
            if (!closeGpxFile(target))
                return;
        } else if (!endGpxTrack(target->file)) {
            target->writeFailed = true;
            return;
        }
    }
    ++target->trackCount;
    if (!target->file) {
        target->file = openGpxFile(point, target->mode, target->path, shiftSeconds);
        if (!target->file)
            ++target->skippedTracks;
        else if (!writeGpxHeader(target->file))
            target->writeFailed = true;
    }
    if (target->file && !beginGpxTrack(target->file, target->trackCount))
        target->writeFailed = true;
}

} // namespace

bool beginsTrack(const LogPoint& point, int recordNumber)
{
    return (point.flags & LOG_FLAG_TRACK_START) || recordNumber == 1;
}

GpxTarget makeGpxTarget(GpxFileMode mode)
{
    return GpxTarget { mode, nullptr, "", 0, 0, 0, false, {} };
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
        if (target->file && !target->writeFailed && !writeGpxPoint(target->file, point, shift))
            target->writeFailed = true;
        if (target->writeFailed)
            return GPX_WRITE_FAILED;
        if (!target->file && target->mode != GPX_FILE_PER_TRACK)
            return GPX_NOT_CREATED;
    }
    return GPX_WRITTEN;
}

void abandonGpxTarget(GpxTarget* target)
{
    if (!target->file)
        return;
    std::fclose(target->file);
    target->file = nullptr;
    std::remove(target->path);
}

GpxWriteResult finishGpxTarget(GpxTarget* target)
{
    if (target->file)
        return closeGpxFile(target) ? GPX_WRITTEN : GPX_WRITE_FAILED;
    return target->writeFailed ? GPX_WRITE_FAILED : GPX_NOT_CREATED;
}
