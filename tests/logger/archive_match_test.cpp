// Is the logger's log the archived one, and what is still to fetch? Each case
// is then run through as a download would: the archive on the disk, the
// blocks fetched from the logger's log stored, the result reopened.

#include "logger/archive_match.h"
#include "logger/download_block.h"
#include "tests/logger/archive_test_support.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Plays a download against an archive without a logger: the table gives both sides of each case,
// and the test compares first and last block, stores what is missing and reopens the result. The
// ring is only four blocks long, so short logs can fill it or run across its end.
constexpr std::int32_t RING = 4 * LOG_BLOCK_SIZE;  // memStart 0, memEnd 16384

// Two streams of records that differ from their first byte on.
const std::string STREAM = makeLog(4, 400);
const std::string OTHER = makeLog(4, 400, LOG_FLAG_TRACK_START, 9);

// The pointers must fit the bytes: writePos is readStart plus the length, wrapped at RING, as in
// 8192 + 14000 - 16384 = 5808. Equal pointers mean a full ring of 16384 bytes. Only an archived
// side may hold fewer bytes than its pointers say, which is a download broken off.
struct LogSide {
    std::string bytes;  // in log order from readStart
    std::int32_t readStart;
    std::int32_t writePos;
};

// The end is exclusive, so part(STREAM, 4096, 20480) is 16384 bytes long.
std::string part(const std::string& stream, std::size_t from, std::size_t to)
{
    return stream.substr(from, to - from);
}

struct MatchCase {
    const char* what;
    LogSide archived;
    LogSide logger;
    ArchiveMatchKind kind;         // after both comparisons
    int readStartBlock;            // same log only
    bool lastBlockFetched;
    // In order: the archive's index for the next block, its ring address, the bytes still to
    // fetch, and the offset from readStart of the last stored block. For the log grown from 10000
    // to 16000 bytes, blocks 0 to 2 are stored, so block 3 at 12288 is next, 16000 - 12288 = 3712
    // bytes remain, and block 2 starts at 8192.
    ArchiveResume resume;          // same log only
    int blocksFetched;             // by the whole download, the readStart block included
};

// Must stand below STREAM and OTHER, whose bytes it copies when the program starts. The new-log
// rows each break another condition: a different first block, a log shorter than the archived one,
// a different last block, a readStart of 2048 that is no multiple of 4096 from the archive's
// start, and a readStart of 12288 where the archive ends with block 2. Their -1 and {} are never
// compared.
const MatchCase CASES[] = {
    { "unchanged, last block partly filled", { part(STREAM, 0, 10000), 0, 10000 },
        { part(STREAM, 0, 10000), 0, 10000 }, ARCHIVE_SAME_LOG, 0, false, { 3, 12288, 0, 8192 }, 2 },
    { "unchanged, a log of one block", { part(STREAM, 0, 3000), 0, 3000 }, { part(STREAM, 0, 3000), 0, 3000 },
        ARCHIVE_SAME_LOG, 0, true, { 1, 4096, 0, 0 }, 1 },
    { "unchanged full ring", { part(STREAM, 0, 16384), 4096, 4096 }, { part(STREAM, 0, 16384), 4096, 4096 },
        ARCHIVE_SAME_LOG, 0, false, { 4, 4096, 0, 12288 }, 2 },
    { "grown: the last block filled and more blocks", { part(STREAM, 0, 10000), 0, 10000 },
        { part(STREAM, 0, 16000), 0, 16000 }, ARCHIVE_SAME_LOG, 0, false, { 3, 12288, 3712, 8192 }, 3 },
    { "grown across the ring's end", { part(STREAM, 0, 6000), 8192, 14192 },
        { part(STREAM, 0, 14000), 8192, 5808 }, ARCHIVE_SAME_LOG, 0, false, { 2, 0, 5808, 4096 }, 4 },
    { "broken off after two blocks, resumed", { part(STREAM, 0, 8192), 0, 16000 },
        { part(STREAM, 0, 16000), 0, 16000 }, ARCHIVE_SAME_LOG, 0, false, { 2, 8192, 7808, 4096 }, 4 },
    { "readStart moved forward by the full ring", { part(STREAM, 0, 16384), 0, 0 },
        { part(STREAM, 4096, 20480), 4096, 4096 }, ARCHIVE_SAME_LOG, 1, false, { 4, 0, 4096, 8192 }, 3 },
    { "erased and recorded anew", { part(STREAM, 0, 10000), 0, 10000 }, { part(OTHER, 0, 10000), 0, 10000 },
        ARCHIVE_NEW_LOG, -1, false, {}, 0 },
    { "erased, recorded anew alike but shorter", { part(STREAM, 0, 10000), 0, 10000 },
        { part(STREAM, 0, 5000), 0, 5000 }, ARCHIVE_NEW_LOG, -1, false, {}, 0 },
    { "first block alike, last block differs", { part(STREAM, 0, 10000), 0, 10000 },
        { part(STREAM, 0, 8192) + part(OTHER, 0, 4000), 0, 12192 }, ARCHIVE_NEW_LOG, -1, false, {}, 0 },
    { "readStart off the archive's block grid", { part(STREAM, 0, 16384), 0, 0 },
        { part(STREAM, 2048, 18432), 2048, 2048 }, ARCHIVE_NEW_LOG, -1, false, {}, 0 },
    { "readStart where the archive holds no block", { part(STREAM, 0, 10000), 0, 10000 },
        { part(STREAM, 0, 2000), 12288, 14288 }, ARCHIVE_NEW_LOG, -1, false, {}, 0 },
};

// The offset counts from readStart and is no ring address, so a block past the ring's end needs no
// wrapping here.
std::vector<unsigned char> loggerBlock(const LogSide& logger, std::int64_t offset, int size)
{
    return bytesOf(logger.bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
}

TEST(ArchiveMatch, SameOrNewLogAndWhatToFetch)
{
    for (const MatchCase& c : CASES) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LogArchive stored;
        ArchiveLogState archivedState = logState(c.archived.readStart, c.archived.writePos, RING);
        ASSERT_EQ(archiveWholeLog(dir.path(), bytesOf(c.archived.bytes), archivedState, &stored), ARCHIVE_STATUS_OK);
        LogArchive archive;
        // Matching works on the archive as read back from the disk, as a later download would find
        // it.
        ASSERT_EQ(openLogArchive(dir.path(), stored.name, &archive), ARCHIVE_STATUS_OK);

        ArchiveLogState state = logState(c.logger.readStart, c.logger.writePos, RING, 1700000500);
        const LogInfo& info = state.info;
        // Checks the table row itself: the length derived from the pointers must be that of the
        // bytes given.
        ASSERT_EQ(static_cast<std::size_t>(info.byteCount), c.logger.bytes.size());
        int fetched = 1;
        std::vector<unsigned char> first = loggerBlock(c.logger, 0, std::min(LOG_BLOCK_SIZE, info.byteCount));
        ArchiveLogStart start = matchLogStart(archive, info, first);
        ArchiveMatchKind kind = start.kind;
        std::vector<unsigned char> last;
        // The second comparison runs only if the first found the same log and the last stored
        // block is not the one already fetched. A log of one block thus costs one request.
        if (kind == ARCHIVE_SAME_LOG && !start.lastBlockFetched) {
            // lastBlock counts from the archive's start, the offset from the logger's. With
            // readStart moved on to block 1, last block 3 lies at (3 - 1) * 4096 = 8192.
            std::int64_t offset = static_cast<std::int64_t>(start.lastBlock - start.readStartBlock) * LOG_BLOCK_SIZE;
            last = loggerBlock(c.logger, offset, start.lastBlockSize);
            ++fetched;
            kind = matchLastBlock(archive, start, last);
        }
        // Stops on a wrong verdict, since the steps below rely on the block numbers of a match.
        ASSERT_EQ(kind, c.kind);
        if (kind == ARCHIVE_NEW_LOG)
            continue;
        EXPECT_EQ(start.readStartBlock, c.readStartBlock);
        EXPECT_EQ(start.lastBlockFetched, c.lastBlockFetched);
        ArchiveResume resume = archiveResumePoint(info, start);
        EXPECT_EQ(resume, c.resume);

        // The rest of the download: the state, the last block back, the new blocks.
        ASSERT_EQ(updateArchiveLogState(&archive, state, start.readStartBlock), ARCHIVE_STATUS_OK);
        // Stored again even when it matched, because it may have grown: with 10000 bytes archived,
        // block 2 held 1808, and at 16000 it is full. The resume point lies behind it, so the loop
        // would not bring those bytes.
        ASSERT_EQ(putArchiveBlock(&archive, start.lastBlock, start.lastBlockAddress,
                      start.lastBlockFetched ? first : last),
            ARCHIVE_STATUS_OK);
        std::int64_t offset = static_cast<std::int64_t>(resume.blockIndex - start.readStartBlock) * LOG_BLOCK_SIZE;
        std::int32_t address = resume.address;
        // The count is signed and may end below zero: 5808 gives blocks of 4096 and 1712 bytes,
        // then -2384. With nothing remaining the loop does not run.
        for (std::int64_t remaining = resume.remaining; remaining > 0; remaining -= LOG_BLOCK_SIZE) {
            // Turns the logger's offset back into the archive's numbering: 12288 / 4096 + 1 = 4
            // when readStart is at block 1.
            int index = static_cast<int>(offset / LOG_BLOCK_SIZE) + start.readStartBlock;
            int size = static_cast<int>(std::min<std::int64_t>(LOG_BLOCK_SIZE, remaining));
            ASSERT_EQ(putArchiveBlock(&archive, index, address, loggerBlock(c.logger, offset, size)), ARCHIVE_STATUS_OK);
            ++fetched;
            offset += LOG_BLOCK_SIZE;
            // Kept apart from the offset because the two part ways at the ring's end: in the log
            // grown across it, offset 8192 has address 0.
            address = nextLogBlockAddress(address, info.memEnd);
        }
        EXPECT_EQ(fetched, c.blocksFetched);
        LogArchive after;
        ASSERT_EQ(openLogArchive(dir.path(), stored.name, &after), ARCHIVE_STATUS_OK);
        // The logger's log after what the archive keeps from before its readStart.
        std::span<const unsigned char> log
            = archivedLogBytes(after).subspan(archivedBytesBeforeReadStart(after).size());
        // When readStart moved forward, the archive holds 20480 bytes; without the 4096 before
        // readStart, the logger's 16384 are left.
        EXPECT_EQ(std::string(log.begin(), log.end()), c.logger.bytes);
    }
}

TEST(ArchiveMatch, AnArchiveWithoutBlocksMatchesNothing)
{
    LogArchive empty;
    // A full block that fits its pointers, so that only the lack of stored blocks can lead to the
    // verdict.
    std::vector<unsigned char> block = bytesOf(STREAM.substr(0, 4096));
    EXPECT_EQ(matchLogStart(empty, logState(0, 4096, RING).info, block).kind, ARCHIVE_NEW_LOG);
}

} // namespace
