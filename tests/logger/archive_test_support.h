#pragma once
// Archives for the archive tests: logs stored block by block as a download stores them.

#include "logger/log_archive.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

std::vector<unsigned char> bytesOf(const std::string& text);

// The logger's state for pointers readStart and writePos in a ring [0, memEnd),
// versions "HW1" "SW1" "LOG1", no device clock.
ArchiveLogState logState(std::int32_t readStart, std::int32_t writePos, std::int32_t memEnd,
    std::int64_t hostUtc = 1700000000);

// Block index of log (4096 bytes, fewer for the last).
std::span<const unsigned char> logBlock(const std::vector<unsigned char>& log, int index);

// Creates an archive of log as one download from state.info.readStart stores
// it: the first block, then every other in order, then the record written
// as the download's end writes it.
ArchiveStatus archiveWholeLog(const std::string& folder, const std::vector<unsigned char>& log,
    const ArchiveLogState& state, LogArchive* archive);

// Whether two byte strings are equal; when not, their sizes and the first offset that differs.
testing::AssertionResult sameBytes(std::span<const unsigned char> actual, std::span<const unsigned char> expected);
