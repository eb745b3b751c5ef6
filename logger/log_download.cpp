#include "logger/log_download.h"

#include "logger/command_channel.h"
#include "logger/download_block.h"
#include "output/gpx_writer.h"
#include "output/output_file.h"
#include "output/log_point.h"

#include <cstdint>
#include <cstdio>

namespace {

// The GPX side of one download: the open file, if any, and the tracks begun.
// Once a write failed the file is gone and no further file is opened.
struct GpxTarget {
    int filePerTrack;
    std::FILE* file;
    int trackCount;
    char path[OUTPUT_PATH_SIZE];
    bool writeFailed;
};

// Completes the open file; false (the file then removed) when any write
// into it failed or its data did not reach the device.
bool closeGpxFile(GpxTarget* target)
{
    endGpxTrack(target->file);
    writeGpxFooter(target->file);
    bool finished = finishOrRemoveOutputFile(target->file, target->path);
    target->file = nullptr;
    if (!finished)
        target->writeFailed = true;
    return finished;
}

void beginTrack(GpxTarget* target, const LogPoint& point)
{
    if (target->file) {
        if (target->filePerTrack == 1) {
            if (!closeGpxFile(target))
                return;
        } else if (!endGpxTrack(target->file)) {
            target->writeFailed = true;
            return;
        }
    }
    ++target->trackCount;
    if (!target->file) {
        target->file = openGpxFile(point, target->filePerTrack, target->path);
        if (target->file && !writeGpxHeader(target->file))
            target->writeFailed = true;
    }
    if (target->file && !beginGpxTrack(target->file, target->trackCount))
        target->writeFailed = true;
}

// Writes the whole records of an accepted block: LOG_OK; LOG_FILE_ERROR when,
// in one-file mode, the file could not be created; LOG_FILE_WRITE_ERROR when a
// write failed. On either error the download takes no more records.
// Bytes past the last whole record did not arrive as a record and are left out.
int writeBlockRecords(GpxTarget* target, const unsigned char* block, int length, int* recordCount)
{
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(block + offset);
        ++*recordCount;
        if ((point.flags & LOG_FLAG_TRACK_START) || *recordCount == 1)
            beginTrack(target, point);
        if (target->file && !target->writeFailed && !writeGpxPoint(target->file, point))
            target->writeFailed = true;
        if (target->writeFailed)
            return LOG_FILE_WRITE_ERROR;
        if (!target->file && target->filePerTrack != 1)
            return LOG_FILE_ERROR;
    }
    return LOG_OK;
}

// The address after an accepted block; past the ring's end the logger's
// memory starts again at address 0.
int nextBlockAddress(int address, int memEnd)
{
    std::int64_t next = static_cast<std::int64_t>(address) + LOG_BLOCK_SIZE;
    if (next >= memEnd || next > INT32_MAX)
        return 0;
    return static_cast<int>(next);
}

void report(ProgressFn progress, int code, int a, int b, int c)
{
    if (progress)
        progress(code, a, b, c);
}

// The block loop, between the pointer query and the logout.
int fetchAllBlocks(SerialPort port, LogInfo* info, int filePerTrack, ProgressFn progress)
{
    int result = LOG_FAILED;
    int remaining = info->byteCount;
    int blockSize = LOG_BLOCK_SIZE;
    int address = info->readStart;
    int recordCount = 0;
    int errorCount = 0;
    const int errorBudget = info->byteCount / ERROR_BUDGET_DIVISOR + 1;
    GpxTarget target { filePerTrack, nullptr, 0, "", false };
    BlockLineState line = FRESH_BLOCK_LINE;
    unsigned char block[LOG_BLOCK_SIZE];

    report(progress, LOG_OK, 0, info->pointCount, 0);
    while (remaining > 0 && errorCount < errorBudget) {
        if (remaining < LOG_BLOCK_SIZE)
            blockSize = remaining;
        int received = 0;
        int outcome = fetchLogBlock(port, address, blockSize, block, &received, &line);
        if (outcome != LOG_OK) {
            ++errorCount;
            result = outcome;
            if (outcome == LOG_TIMEOUT || outcome == LOG_BAD_CHECKSUM)
                report(progress, outcome, errorCount, errorBudget, 0);
            continue;
        }
        result = writeBlockRecords(&target, block, received, &recordCount);
        remaining -= LOG_BLOCK_SIZE;
        address = nextBlockAddress(address, info->memEnd);
        report(progress, result, recordCount, info->pointCount, target.trackCount);
        if (result != LOG_OK)
            break;
    }

    if (target.file) {
        bool wasFailed = target.writeFailed;
        // "OK" only once the file is whole on the device.
        if (!closeGpxFile(&target)) {
            result = LOG_FILE_WRITE_ERROR;
            if (!wasFailed)
                report(progress, result, recordCount, info->pointCount, target.trackCount);
        }
    } else if (!target.writeFailed) {
        result = LOG_FILE_ERROR;
    }
    info->trackCount = target.trackCount;
    return result;
}

} // namespace

int downloadLog(SerialPort port, LogInfo* info, int filePerTrack, ProgressFn progress)
{
    int result = loggerLogin(port);
    if (result != LOG_OK)
        return result;
    result = queryLogInfo(port, info);
    if (result == LOG_OK)
        result = fetchAllBlocks(port, info, filePerTrack, progress);
    loggerLogout(port);
    return result;
}
