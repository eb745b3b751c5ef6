#include "output/gpx_file_policy.h"

#include "output/gpx_writer.h"

namespace {

void closeGpxFile(GpxTarget* target)
{
    endGpxTrack(target->file);
    writeGpxFooter(target->file);
    std::fclose(target->file);
    target->file = nullptr;
}

void beginTrack(GpxTarget* target, const LogPoint& point)
{
    if (target->file) {
        if (target->mode == GPX_FILE_PER_TRACK)
            closeGpxFile(target);
        else
            endGpxTrack(target->file);
    }
    ++target->trackCount;
    if (!target->file) {
        target->file = openGpxFile(point, target->mode);
        if (target->file)
            writeGpxHeader(target->file);
    }
    if (target->file)
        beginGpxTrack(target->file, target->trackCount);
}

} // namespace

GpxTarget makeGpxTarget(GpxFileMode mode)
{
    return GpxTarget { mode, nullptr, 0, 0 };
}

bool writeGpxRecords(GpxTarget* target, const unsigned char* records, int length)
{
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(records + offset);
        ++target->recordCount;
        if ((point.flags & LOG_FLAG_TRACK_START) || target->recordCount == 1)
            beginTrack(target, point);
        if (target->file)
            writeGpxPoint(target->file, point);
        else if (target->mode != GPX_FILE_PER_TRACK)
            return false;
    }
    return true;
}

bool finishGpxTarget(GpxTarget* target)
{
    if (!target->file)
        return false;
    closeGpxFile(target);
    return true;
}
