#pragma once
// Whether the log on the logger is the archived one, and where fetching goes
// on: pure functions over an opened archive and blocks fetched from the logger.
//
// The download always fetches the block at readStart first. The archive holds
// the same log when its bytes at that block's memory address are those bytes
// (readStart unchanged, or moved forward by whole blocks because the full ring
// overwrote its oldest data). Then the archive's last block is fetched again
// and compared over the bytes both have (the logger appends, so it may have
// grown). Only when both agree is the archive used; any difference is a new
// log, which gets an archive of its own.

#include "logger/log_archive.h"
#include "logger/log_status.h"

#include <cstdint>
#include <span>

enum ArchiveMatchKind {
    ARCHIVE_SAME_LOG,
    ARCHIVE_NEW_LOG,
};

struct ArchiveLogStart {
    ArchiveMatchKind kind = ARCHIVE_NEW_LOG;
    // For ARCHIVE_SAME_LOG only:
    int readStartBlock = -1;        // archive block at the logger's readStart
    int lastBlock = -1;             // the archive's last block, to fetch again and compare
    std::int32_t lastBlockAddress = 0;
    int lastBlockSize = 0;          // bytes to fetch for it: min(4096, the logger's bytes from there)
    bool lastBlockFetched = false;  // it is the readStart block: already fetched and compared

    bool operator==(const ArchiveLogStart&) const = default;
};

// readStartBlock: the logger's block at info.readStart as fetched (its first
// min(4096, byteCount) bytes). A new log when the archive holds no block
// starting at that address (a readStart that moved off the archive's block
// grid included), when it holds more bytes from there than the logger now
// logs (erased and recorded anew), or when the bytes differ.
ArchiveLogStart matchLogStart(const LogArchive& archive, const LogInfo& info,
    std::span<const unsigned char> readStartBlock);

// lastBlock: the logger's block at start.lastBlockAddress (start.lastBlockSize
// bytes). The same log when the archived bytes of that block are its first bytes.
ArchiveMatchKind matchLastBlock(const LogArchive& archive, const ArchiveLogStart& start,
    std::span<const unsigned char> lastBlock);

// Where the fetching goes on once both matched and the last block (grown or
// not) was put back into the archive at start.lastBlock.
struct ArchiveResume {
    int blockIndex;           // archive index of the next block to fetch
    std::int32_t address;     // its memory address
    std::int64_t remaining;   // the logger's bytes from there to writePos; 0: all are in
    std::int64_t reusedBytes; // the logger's bytes taken from the archive, not fetched again

    bool operator==(const ArchiveResume&) const = default;
};
ArchiveResume archiveResumePoint(const LogInfo& info, const ArchiveLogStart& start);
