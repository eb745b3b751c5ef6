#include "logger/log_download.h"

#include "logger/block_retry.h"
#include "logger/download_block.h"
#include "output/gpx_file_policy.h"

#include <cstdint>

namespace {

// The address after an accepted block; past the ring's end the logger's
// memory starts again at address 0.
int nextBlockAddress(int address, int memEnd)
{
    std::int64_t next = static_cast<std::int64_t>(address) + LOG_BLOCK_SIZE;
    if (next >= memEnd || next > INT32_MAX)
        return 0;
    return static_cast<int>(next);
}

LogResult logResultOf(GpxWriteResult written)
{
    switch (written) {
    case GPX_WRITTEN: return LOG_OK;
    case GPX_NOT_CREATED: return LOG_FILE_ERROR;
    default: return LOG_FILE_WRITE_ERROR;
    }
}

// The block loop, between the pointer query and the logout.
LogResult fetchAllBlocks(SerialPort port, LogInfo* info, GpxFileMode mode, const DownloadProgressFn& progress,
    DownloadReport* downloadReport)
{
    LogResult result = LOG_FAILED;
    int remaining = info->byteCount;
    int blockSize = LOG_BLOCK_SIZE;
    int address = info->readStart;
    ErrorBudget budget { 0, downloadErrorBudget(info->byteCount) };
    GpxTarget target = makeGpxTarget(mode);
    BlockLineState line = FRESH_BLOCK_LINE;
    unsigned char block[LOG_BLOCK_SIZE];

    auto report = [&](LogResult code) {
        if (progress)
            progress({ code, target.recordCount, info->pointCount, target.trackCount, budget.used, budget.allowed });
    };
    auto reportFailedAttempt = [&](LogResult outcome, const ErrorBudget&) {
        if (outcome == LOG_TIMEOUT || outcome == LOG_BAD_CHECKSUM)
            report(outcome);
    };

    report(LOG_OK);
    while (remaining > 0) {
        if (remaining < LOG_BLOCK_SIZE)
            blockSize = remaining;
        int received = 0;
        result = fetchBlockWithRetry(port, address, blockSize, block, &received, &line, &budget, reportFailedAttempt);
        if (result != LOG_OK)
            break;
        result = logResultOf(writeGpxRecords(&target, block, received));
        remaining -= LOG_BLOCK_SIZE;
        address = nextBlockAddress(address, info->memEnd);
        report(result);
        if (result != LOG_OK)
            break;
    }

    // "OK" only once the last file is whole on the device. No file at all
    // counts as a file error, whatever stopped the loop.
    switch (finishGpxTarget(&target)) {
    case GPX_WRITTEN:
        break;
    case GPX_WRITE_FAILED:
        if (result != LOG_FILE_WRITE_ERROR) {
            result = LOG_FILE_WRITE_ERROR;
            report(result);
        }
        break;
    case GPX_NOT_CREATED:
        result = LOG_FILE_ERROR;
        break;
    }
    info->trackCount = target.trackCount;
    if (downloadReport) {
        downloadReport->files = target.files;
        downloadReport->pointsWritten = target.recordCount;
        downloadReport->skippedTracks = target.skippedTracks;
        downloadReport->errorCount = budget.used;
        downloadReport->errorBudget = budget.allowed;
    }
    return result;
}

} // namespace

int downloadErrorBudget(int byteCount)
{
    return byteCount / ERROR_BUDGET_DIVISOR + 1;
}

LogResult downloadLog(SerialPort port, LogInfo* info, GpxFileMode mode, const DownloadProgressFn& progress,
    DownloadReport* report)
{
    LogResult result = loggerLogin(port);
    if (result != LOG_OK)
        return result;
    result = queryLogInfo(port, info);
    if (result == LOG_OK)
        result = fetchAllBlocks(port, info, mode, progress, report);
    loggerLogout(port);
    return result;
}
