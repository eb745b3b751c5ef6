/*
 * Decides from fetched blocks whether the logger still holds the archived log, and computes where
 * fetching resumes. matchLogStart comes first and describes the overlap; matchLastBlock then
 * checks its far end, and archiveResumePoint is meant for a start that passed both. Block i is
 * taken to begin at byte i * LOG_BLOCK_SIZE of the archive, so the blocks before the last must be
 * full ones.
 */
#include "logger/archive_match.h"

#include "logger/download_block.h"

#include <algorithm>

namespace {

std::int64_t offsetOf(int block)
{
    return static_cast<std::int64_t>(block) * LOG_BLOCK_SIZE;
}

// std::equal checks no bounds here: count must fit fetched from its start and archived from
// offset.
bool sameBytes(std::span<const unsigned char> fetched, const std::vector<unsigned char>& archived,
    std::int64_t offset, std::int64_t count)
{
    return std::equal(fetched.begin(), fetched.begin() + count, archived.begin() + offset);
}

} // namespace

ArchiveLogStart matchLogStart(const LogArchive& archive, const LogInfo& info,
    std::span<const unsigned char> readStartBlock)
{
    const std::vector<ArchiveBlock>& blocks = archive.record.blocks;
    if (blocks.empty() || readStartBlock.empty() || info.byteCount <= 0)
        return {};
    // The latest block at that address: an archive may span more than one
    // pass of the ring, and the logger's log is its end.
    int found = -1;
    for (int i = static_cast<int>(blocks.size()) - 1; i >= 0 && found < 0; --i)
        if (blocks[static_cast<std::size_t>(i)].address == info.readStart)
            found = i;
    if (found < 0)
        return {};
    std::int64_t offset = offsetOf(found);
    std::int64_t stored = static_cast<std::int64_t>(archive.bytes.size()) - offset;
    // The logger's log only grows, so 9000 bytes stored from here against a byteCount of 5000 mean
    // another log.
    if (stored > info.byteCount)
        return {};
    // The archive may end within this block, so only the bytes both sides have are compared.
    std::int64_t common = std::min<std::int64_t>(stored, static_cast<std::int64_t>(readStartBlock.size()));
    if (!sameBytes(readStartBlock, archive.bytes, offset, common))
        return {};

    ArchiveLogStart start;
    start.kind = ARCHIVE_SAME_LOG;
    start.readStartBlock = found;
    start.lastBlock = static_cast<int>(blocks.size()) - 1;
    start.lastBlockAddress = blocks.back().address;
    // The logger's bytes from the archive's last block on. With readStart at block 2, the last
    // block 4 and 10000 bytes logged, this is 10000 - 8192 = 1808, all of which is fetched; a
    // longer log is capped at one block.
    std::int64_t fromLast = info.byteCount - (offsetOf(start.lastBlock) - offset);
    start.lastBlockSize = static_cast<int>(std::min<std::int64_t>(LOG_BLOCK_SIZE, fromLast));
    start.lastBlockFetched = start.lastBlock == found;
    return start;
}

ArchiveMatchKind matchLastBlock(const LogArchive& archive, const ArchiveLogStart& start,
    std::span<const unsigned char> lastBlock)
{
    if (start.kind != ARCHIVE_SAME_LOG || start.lastBlock != static_cast<int>(archive.record.blocks.size()) - 1)
        return ARCHIVE_NEW_LOG;
    // Only the archived length is compared: with 1000 bytes archived and 1808 fetched, the first
    // 1000 decide and the rest is new data.
    std::int64_t stored = archive.record.blocks.back().length;
    if (static_cast<std::int64_t>(lastBlock.size()) < stored)
        return ARCHIVE_NEW_LOG;
    return sameBytes(lastBlock, archive.bytes, offsetOf(start.lastBlock), stored) ? ARCHIVE_SAME_LOG
                                                                                  : ARCHIVE_NEW_LOG;
}

ArchiveResume archiveResumePoint(const LogInfo& info, const ArchiveLogStart& start)
{
    std::int64_t before = offsetOf(start.lastBlock) - offsetOf(start.readStartBlock);
    // The last block is subtracted as a full one, so a log ending within it would go negative and
    // is raised to 0. With before at 8192, 10000 bytes logged leave 0 and 20000 leave 7712.
    std::int64_t remaining = std::max<std::int64_t>(0, info.byteCount - before - LOG_BLOCK_SIZE);
    return ArchiveResume { start.lastBlock + 1, archiveNextBlockAddress(start.lastBlockAddress, info.memEnd),
        remaining, before };
}
