#include "logger/log_download.h"

#include "logger/block_retry.h"
#include "logger/download_block.h"
#include "output/gpx_file_policy.h"
#include "output/week_rollover.h"

#include <cstdint>
#include <vector>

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
    case GPX_NOT_CREATED:
    case GPX_NAME_TAKEN: return LOG_FILE_ERROR;
    case GPX_WRITE_FAILED: return LOG_FILE_WRITE_ERROR;
    }
    return LOG_FILE_WRITE_ERROR;
}

// The records of a download whose dates are corrected: a correction may
// depend on every record of the log, so they are written once all are in.
// The buffer grows only with the blocks that arrive.
struct HeldRecords {
    std::vector<unsigned char> bytes;
    int records = 0;
    int tracks = 0;
};

void holdRecords(HeldRecords* held, const unsigned char* block, int length)
{
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(block + offset);
        ++held->records;
        if (beginsTrack(point, held->records))
            ++held->tracks;
        held->bytes.insert(held->bytes.end(), block + offset, block + offset + LOG_RECORD_SIZE);
    }
}

// Writes the held records with their dates corrected as policy says.
GpxWriteResult writeHeldRecords(GpxTarget* target, const HeldRecords& held, const WeekFixPolicy& policy,
    WeekFixSummary* summary)
{
    std::vector<std::uint32_t> times;
    times.reserve(static_cast<std::size_t>(held.records));
    for (std::size_t offset = 0; offset < held.bytes.size(); offset += LOG_RECORD_SIZE)
        times.push_back(decodeLogPoint(held.bytes.data() + offset).time);
    WeekFix fix = weekFixForLogTimes(policy, times);
    *summary = fix.summary;
    return writeGpxRecords(target, held.bytes.data(), static_cast<int>(held.bytes.size()), fix.shiftSeconds.data());
}

// The block loop, between the pointer query and the logout.
LogResult fetchAllBlocks(SerialPort port, LogInfo* info, GpxFileMode mode, const std::string& folder,
    const DownloadProgressFn& progress,
    DownloadReport* downloadReport, const WeekFixPolicy& weekFix, const KeepGoingFn& keepGoing)
{
    LogResult result = LOG_FAILED;
    int remaining = info->byteCount;
    int blockSize = LOG_BLOCK_SIZE;
    int address = info->readStart;
    ErrorBudget budget { 0, downloadErrorBudget(info->byteCount) };
    GpxTarget target = makeGpxTarget(mode, folder);
    int downloaded = 0;
    BlockLineState line = FRESH_BLOCK_LINE;
    unsigned char block[LOG_BLOCK_SIZE];
    const bool holding = weekFix.mode.kind != WEEK_FIX_OFF;
    HeldRecords held;
    WeekFixSummary summary;

    auto report = [&](LogResult code) {
        if (!progress)
            return;
        bool counting = holding && target.recordCount == 0;
        progress({ code, counting ? held.records : target.recordCount, info->pointCount,
            counting ? held.tracks : target.trackCount, budget.used, budget.allowed });
    };
    LogResult lastFailure = LOG_OK;
    auto reportFailedAttempt = [&](LogResult outcome, const ErrorBudget&) {
        lastFailure = outcome;
        if (outcome == LOG_TIMEOUT || outcome == LOG_BAD_CHECKSUM)
            report(outcome);
    };

    report(LOG_OK);
    bool stopped = false;
    while (remaining > 0) {
        if (keepGoing && !keepGoing()) {
            stopped = true;
            result = LOG_FAILED;
            break;
        }
        if (remaining < LOG_BLOCK_SIZE)
            blockSize = remaining;
        int received = 0;
        result = fetchBlockWithRetry(port, address, blockSize, block, &received, &line, &budget, reportFailedAttempt,
            keepGoing);
        // A stop during the block ends the download as a stop, not as a failed block.
        if (result != LOG_OK && keepGoing && !keepGoing()) {
            stopped = true;
            result = LOG_FAILED;
        }
        if (result != LOG_OK)
            break;
        downloaded += received / LOG_RECORD_SIZE;
        if (holding)
            holdRecords(&held, block, received);
        else
            result = logResultOf(writeGpxRecords(&target, block, received));
        remaining -= LOG_BLOCK_SIZE;
        address = nextBlockAddress(address, info->memEnd);
        report(result);
        if (result != LOG_OK)
            break;
    }

    // What arrived is written whatever stopped the loop, as it is without a
    // correction; a file error then tells more than the line's.
    if (stopped) {
        abandonGpxTarget(&target);
        if (downloadReport)
            downloadReport->stopped = true;
    } else if (holding && held.records > 0) {
        LogResult written = logResultOf(writeHeldRecords(&target, held, weekFix, &summary));
        if (written != LOG_OK) {
            result = written;
            report(result);
        }
    }

    // "OK" only once the last file is whole on the device. No file at all
    // counts as a file error, whatever stopped the loop (but the user). A
    // name held by a file with more than a broken download got leaves the
    // line's failure the answer.
    switch (stopped ? GPX_WRITTEN : finishGpxTarget(&target)) {
    case GPX_WRITTEN:
        break;
    case GPX_WRITE_FAILED:
        if (result != LOG_FILE_WRITE_ERROR) {
            result = LOG_FILE_WRITE_ERROR;
            report(result);
        }
        break;
    case GPX_NAME_TAKEN:
        // Per-track mode skips such a track without a word, as it always did.
        if (result == LOG_OK) {
            result = LOG_FILE_ERROR;
            if (mode == GPX_ONE_FILE)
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
        downloadReport->skipped = target.skipped;
        downloadReport->fileFailure = target.failure;
        downloadReport->pointsDownloaded = downloaded;
        downloadReport->skippedTracks = target.skippedTracks;
        downloadReport->errorCount = budget.used;
        downloadReport->errorBudget = budget.allowed;
        downloadReport->lastFailure = lastFailure;
        downloadReport->weekFix = summary;
    }
    return result;
}

} // namespace

int downloadErrorBudget(int byteCount)
{
    return byteCount / ERROR_BUDGET_DIVISOR + 1;
}

LogResult downloadLog(SerialPort port, LogInfo* info, GpxFileMode mode, const std::string& folder,
    const DownloadProgressFn& progress, DownloadReport* report, const WeekFixPolicy& weekFix,
    const KeepGoingFn& keepGoing)
{
    removeAbandonedGpxParts(folder);
    LogResult result = loggerLogin(port);
    if (result != LOG_OK) {
        if (report)
            report->loginRefused = true;
        return result;
    }
    result = queryLogInfo(port, info);
    if (result == LOG_OK)
        result = fetchAllBlocks(port, info, mode, folder, progress, report, weekFix, keepGoing);
    loggerLogout(port);
    return result;
}
