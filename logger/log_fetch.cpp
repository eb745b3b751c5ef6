#include "logger/log_fetch.h"

#include "logger/archive_match.h"
#include "logger/block_retry.h"
#include "logger/download_block.h"
#include "logger/log_archive.h"
#include "output/gpx_file_policy.h"
#include "output/log_point.h"

#include <algorithm>
#include <span>

namespace {

// Blocks of the image reserved before the first comes.
constexpr int IMAGE_RESERVE_BLOCKS = 16;

// One download's fetching: the line, the budget, the image and the archive.
struct Fetch {
    SerialPort& port;
    const LogInfo& info;
    const DownloadProgressFn& progress;
    const KeepGoingFn& keepGoing;
    LogImage* image;
    FetchReport* report;
    ErrorBudget budget;
    BlockLineState line = FRESH_BLOCK_LINE;
    bool stopped = false;
    LogArchive archive;
    bool archiving = false;
};

void tell(Fetch* fetch, ProgressKind kind)
{
    if (fetch->progress)
        fetch->progress({ kind, fetch->image->records, fetch->info.pointCount, fetch->image->tracks,
            fetch->budget.used, fetch->budget.allowed });
}

// Appends accepted bytes to the image, counting whole records, points and
// tracks (a record that is no point begins none).
void takeIntoImage(LogImage* image, std::span<const unsigned char> bytes)
{
    std::size_t partial = image->bytes.size() % LOG_RECORD_SIZE;
    image->bytes.insert(image->bytes.end(), bytes.begin(), bytes.end());
    for (std::size_t offset = image->bytes.size() - bytes.size() - partial;
         offset + LOG_RECORD_SIZE <= image->bytes.size(); offset += LOG_RECORD_SIZE) {
        ++image->records;
        const unsigned char* record = image->bytes.data() + offset;
        if (logRecordKind(record) != LOG_POINT)
            continue;
        ++image->points;
        if (beginsTrack(decodeLogPoint(record), image->points))
            ++image->tracks;
    }
}

bool blockHoldsPoint(std::span<const unsigned char> bytes)
{
    for (std::size_t offset = 0; offset + LOG_RECORD_SIZE <= bytes.size(); offset += LOG_RECORD_SIZE)
        if (logRecordKind(bytes.data() + offset) == LOG_POINT)
            return true;
    return false;
}

bool keepGoing(Fetch* fetch)
{
    if (fetch->keepGoing && !fetch->keepGoing())
        fetch->stopped = true;
    return !fetch->stopped;
}

// One block with its retries: LOG_OK with its bytes in block, else the failure.
LogResult fetchOneBlock(Fetch* fetch, std::int32_t address, int size, unsigned char* block)
{
    if (!keepGoing(fetch))
        return LOG_FAILED;
    int received = 0;
    LogResult result = fetchBlockWithRetry(fetch->port, address, size, block, &received, &fetch->line,
        &fetch->budget,
        [fetch](LogResult outcome, const ErrorBudget&) {
            fetch->report->lastFailure = outcome;
            if (outcome == LOG_TIMEOUT)
                tell(fetch, ProgressKind::TIMEOUT);
            else if (outcome == LOG_BAD_CHECKSUM)
                tell(fetch, ProgressKind::BAD_CHECKSUM);
        },
        fetch->keepGoing);
    // A stop during the block ends the fetch as a stop, not as a failed block.
    if (result != LOG_OK && !keepGoing(fetch))
        return LOG_FAILED;
    if (result == LOG_OK) {
        ++fetch->report->blocksFetched;
        fetch->report->bytesFetched += size;
    }
    return result;
}

void archiveFailed(Fetch* fetch, const ArchiveStatus& status)
{
    if (fetch->report->archiveError.result == ARCHIVE_OK)
        fetch->report->archiveError = status;
    fetch->archiving = false;
}

void putIntoArchive(Fetch* fetch, int index, std::int32_t address, std::span<const unsigned char> bytes)
{
    if (!fetch->archiving)
        return;
    ArchiveStatus stored = putArchiveBlock(&fetch->archive, index, address, bytes);
    if (stored.result != ARCHIVE_OK)
        archiveFailed(fetch, stored);
}

// Holds the lock of the log whose first block is first for the rest of the
// download; false when another download holds it (report->archiveError
// says ARCHIVE_BUSY), the lock could not be made (the archive is left out),
// or a stop came during the wait (the next block ends the fetch as a stop).
bool lockArchive(Fetch* fetch, const ArchiveUse& use, std::span<const unsigned char> first)
{
    ArchiveStatus locked = lockLogArchive(use.folder, archiveNameFor(first), use.lockWaitMs,
        [fetch] { return keepGoing(fetch); }, &fetch->report->archiveLock, &fetch->report->archiveHolder);
    if (locked.result != ARCHIVE_OK && !fetch->stopped)
        archiveFailed(fetch, locked);
    return locked.result == ARCHIVE_OK;
}

ArchiveLogState archiveState(const Fetch& fetch, const ArchiveUse& use, const LoggerVersions& versions)
{
    return ArchiveLogState { fetch.info, versions.hardware, versions.software, versions.log, use.deviceClock,
        use.hostUtc, use.hostTimeNs };
}

// How the archive's search ended.
enum ArchiveSearch {
    ARCHIVE_NONE_MATCHED,   // a new log
    ARCHIVE_MATCHED,        // the image holds the archive's bytes up to its last block
    ARCHIVE_SEARCH_FAILED,  // fetching the archive's last block again failed
};

// The archive that holds this log, matched on the block at readStart and on
// its own last block (fetched again: the logger appends, so it may have
// grown). On a match the image takes the archived bytes from readStart up to
// that last block and the last block as it is now; *resume says where the
// fetching goes on.
ArchiveSearch resumeFromArchive(Fetch* fetch, const ArchiveUse& use, std::span<const unsigned char> first,
    ArchiveResume* resume)
{
    for (const std::string& name : logArchiveNames(use.folder)) {
        LogArchive candidate;
        if (!archiveUsable(openLogArchive(use.folder, name, &candidate)))
            continue;
        ArchiveLogStart start = matchLogStart(candidate, fetch->info, first);
        if (start.kind != ARCHIVE_SAME_LOG)
            continue;
        std::vector<unsigned char> last(first.begin(), first.end());
        if (!start.lastBlockFetched) {
            last.resize(static_cast<std::size_t>(start.lastBlockSize));
            LogResult fetched = fetchOneBlock(fetch, start.lastBlockAddress, start.lastBlockSize, last.data());
            if (fetched != LOG_OK) {
                // The block's own end, not its last attempt's: a line gone mid-retry is lost.
                fetch->report->lastFailure = fetched;
                return ARCHIVE_SEARCH_FAILED;
            }
            if (matchLastBlock(candidate, start, last) != ARCHIVE_SAME_LOG)
                continue;
        }
        fetch->archive = std::move(candidate);
        fetch->archiving = true;
        fetch->report->archiveLog = name;
        const ArchiveLogState& stored = fetch->archive.record.state;
        ArchiveLogState state { fetch->info, stored.hardware, stored.software, stored.log,
            use.deviceClock ? use.deviceClock : stored.deviceClock, use.hostUtc, use.hostTimeNs };
        ArchiveStatus updated = updateArchiveLogState(&fetch->archive, state, start.readStartBlock);
        if (updated.result != ARCHIVE_OK)
            archiveFailed(fetch, updated);
        putIntoArchive(fetch, start.lastBlock, start.lastBlockAddress, last);

        const std::vector<unsigned char>& kept = fetch->archive.bytes;
        std::size_t from = static_cast<std::size_t>(start.readStartBlock) * LOG_BLOCK_SIZE;
        std::size_t to = static_cast<std::size_t>(start.lastBlock) * LOG_BLOCK_SIZE;
        *fetch->image = LogImage {};
        fetch->image->earlier.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(from));
        takeIntoImage(fetch->image, std::span(kept.data() + from, to - from));
        takeIntoImage(fetch->image, last);
        // Of those, the block at readStart and the last one came from the logger.
        if (!start.lastBlockFetched) {
            fetch->report->blocksReused = start.lastBlock - start.readStartBlock - 1;
            fetch->report->bytesReused = static_cast<std::int64_t>(to - from) - static_cast<std::int64_t>(first.size());
        }
        *resume = archiveResumePoint(fetch->info, start);
        return ARCHIVE_MATCHED;
    }
    return ARCHIVE_NONE_MATCHED;
}

// Where the walk over the log's blocks stands.
struct BlockWalk {
    std::int64_t remaining;
    std::int32_t address;
    int index;
    LogResult result;
};

// A new log: its archive is made from the logger's versions and the first block.
void createArchive(Fetch* fetch, const ArchiveUse& use, std::span<const unsigned char> first)
{
    LoggerVersions versions {};
    queryVersionTexts(fetch->port, &versions);
    // The version replies' line ends are not known to the block fetch.
    fetch->line = FRESH_BLOCK_LINE;
    ArchiveStatus created = createLogArchive(use.folder, archiveState(*fetch, use, versions), first, &fetch->archive);
    fetch->archiving = created.result == ARCHIVE_OK;
    if (fetch->archiving)
        fetch->report->archiveLog = fetch->archive.name;
    else
        archiveFailed(fetch, created);
}

// The archive for the log, found or made at its first block. True when the
// first block is then taken as any other; false when the walk has moved on
// (resumed after the archived blocks, or ended by a failed search).
bool archiveAtFirstBlock(Fetch* fetch, const ArchiveUse& use, std::span<const unsigned char> first, BlockWalk* walk)
{
    ArchiveResume resume {};
    switch (resumeFromArchive(fetch, use, first, &resume)) {
    case ARCHIVE_SEARCH_FAILED:
        walk->result = fetch->stopped ? LOG_FAILED : fetch->report->lastFailure;
        takeIntoImage(fetch->image, first);
        walk->remaining = 0;
        return false;
    case ARCHIVE_MATCHED:
        if (!use.fetchAll) {
            walk->index = resume.blockIndex;
            walk->address = resume.address;
            walk->remaining = resume.remaining;
            tell(fetch, ProgressKind::BLOCKS);
            return false;
        }
        // Every block fetched again, the archive checked against each.
        *fetch->image = LogImage { {}, 0, 0, 0, std::move(fetch->image->earlier) };
        fetch->report->blocksReused = 0;
        fetch->report->bytesReused = 0;
        walk->index = fetch->archive.record.readStartBlock;
        putIntoArchive(fetch, walk->index, walk->address, first);
        return true;
    case ARCHIVE_NONE_MATCHED:
        createArchive(fetch, use, first);
        return true;
    }
    return true;
}

// Takes an accepted block into the image and steps to the next one.
void acceptBlock(Fetch* fetch, BlockWalk* walk, std::span<const unsigned char> bytes, bool storeAfterRequest)
{
    takeIntoImage(fetch->image, bytes);
    walk->remaining -= static_cast<std::int64_t>(bytes.size());
    const std::int32_t accepted = walk->address;
    walk->address = nextLogBlockAddress(walk->address, fetch->info.memEnd);
    ++walk->index;
    tell(fetch, ProgressKind::BLOCKS);
    if (storeAfterRequest) {
        // The next block is asked for first, so that it comes down the line while this one is stored.
        if (walk->remaining > 0 && keepGoing(fetch))
            requestLogBlock(fetch->port, walk->address, &fetch->line);
        putIntoArchive(fetch, walk->index - 1, accepted, bytes);
    }
}

} // namespace

int downloadErrorBudget(int byteCount)
{
    return byteCount / ERROR_BUDGET_DIVISOR + 1;
}

LogResult fetchLogImage(SerialPort& port, const LogInfo& logger, const ArchiveUse& use,
    const DownloadProgressFn& progress, const KeepGoingFn& keepGoing, LogImage* image, FetchReport* report)
{
    // A readStart at or past the ring's end (as an erase leaves it) wraps
    // before the first request, as every later address does after its block.
    LogInfo info = logger;
    info.readStart = firstLogBlockAddress(info.readStart, info.memEnd);
    Fetch fetch { port, info, progress, keepGoing, image, report,
        ErrorBudget { 0, downloadErrorBudget(info.byteCount) }, FRESH_BLOCK_LINE, false, {}, false };
    *image = LogImage {};
    // The pointers are the logger's word and may claim up to 2 GiB: reserve
    // for the first blocks only, and let the image grow with what comes.
    image->bytes.reserve(static_cast<std::size_t>(std::clamp(info.byteCount, 0, IMAGE_RESERVE_BLOCKS * LOG_BLOCK_SIZE)));
    tell(&fetch, ProgressKind::BLOCKS);

    BlockWalk walk { info.byteCount, info.readStart, 0, LOG_OK };
    unsigned char block[LOG_BLOCK_SIZE];
    while (walk.remaining > 0) {
        int size = static_cast<int>(std::min<std::int64_t>(walk.remaining, LOG_BLOCK_SIZE));
        walk.result = fetchOneBlock(&fetch, walk.address, size, block);
        if (walk.result != LOG_OK)
            break;
        std::span<const unsigned char> bytes(block, static_cast<std::size_t>(size));
        bool storeAfterRequest = false;
        // A first block without a point (erased flash) makes no archive entry.
        if (walk.index == 0 && !use.folder.empty() && blockHoldsPoint(bytes) && lockArchive(&fetch, use, bytes)) {
            if (!archiveAtFirstBlock(&fetch, use, bytes, &walk))
                continue;
        } else if (report->archiveError.result == ARCHIVE_BUSY) {
            walk.result = LOG_FAILED;
            break;
        } else {
            storeAfterRequest = true;
        }
        acceptBlock(&fetch, &walk, bytes, storeAfterRequest);
    }
    report->errorCount = fetch.budget.used;
    report->errorBudget = fetch.budget.allowed;
    report->stopped = fetch.stopped;
    return fetch.stopped ? LOG_FAILED : walk.result;
}

void noteArchivedDownload(const ArchiveUse& use, const std::vector<std::string>& files, FetchReport* report)
{
    ArchiveLockHandle lock = std::move(report->archiveLock);
    if (use.folder.empty() || report->archiveLog.empty() || report->archiveError.result != ARCHIVE_OK)
        return;
    LogArchive archive;
    if (!archiveUsable(openLogArchive(use.folder, report->archiveLog, &archive)))
        return;
    ArchiveStatus noted = recordArchiveDownload(&archive, use.hostUtc, files, use.hostTimeNs);
    if (noted.result != ARCHIVE_OK)
        report->archiveError = noted;
}
