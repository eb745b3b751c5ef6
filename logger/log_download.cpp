#include "logger/log_download.h"

#include "logger/command_channel.h"
#include "logger/download_block.h"
#include "output/gpx_writer.h"
#include "output/log_point.h"

#include <cstdint>
#include <cstdio>

namespace {

// The GPX side of one download: the open file, if any, and the tracks begun.
struct GpxTarget {
    int filePerTrack;
    std::FILE* file;
    int trackCount;
};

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
        if (target->filePerTrack == 1)
            closeGpxFile(target);
        else
            endGpxTrack(target->file);
    }
    ++target->trackCount;
    if (!target->file) {
        target->file = openGpxFile(point, target->filePerTrack);
        if (target->file)
            writeGpxHeader(target->file);
    }
    if (target->file)
        beginGpxTrack(target->file, target->trackCount);
}

// Writes the whole records of an accepted block. False when, in one-file mode,
// the file could not be created: the download then takes no more records.
// Bytes past the last whole record did not arrive as a record and are left out.
bool writeBlockRecords(GpxTarget* target, const unsigned char* block, int length, int* recordCount)
{
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(block + offset);
        ++*recordCount;
        if ((point.flags & LOG_FLAG_TRACK_START) || *recordCount == 1)
            beginTrack(target, point);
        if (target->file)
            writeGpxPoint(target->file, point);
        else if (target->filePerTrack != 1)
            return false;
    }
    return true;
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
    GpxTarget target { filePerTrack, nullptr, 0 };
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
        bool written = writeBlockRecords(&target, block, received, &recordCount);
        remaining -= LOG_BLOCK_SIZE;
        address = nextBlockAddress(address, info->memEnd);
        result = written ? LOG_OK : LOG_FILE_ERROR;
        report(progress, result, recordCount, info->pointCount, target.trackCount);
        if (!written)
            break;
    }

    if (target.file)
        closeGpxFile(&target);
    else
        result = LOG_FILE_ERROR;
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
