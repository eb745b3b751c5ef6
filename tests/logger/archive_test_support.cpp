/*
 * Turns logs held in memory into archives on the disk and compares the bytes read back. logState
 * derives the log's counts from its pointers, and archiveWholeLog walks the log with logBlock,
 * pairing each piece with its ring address. The first failure ends the storing and is what the
 * caller gets.
 */
#include "tests/logger/archive_test_support.h"

#include "logger/download_block.h"

#include <algorithm>

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

ArchiveLogState logState(std::int32_t readStart, std::int32_t writePos, std::int32_t memEnd, std::int64_t hostUtc)
{
    ArchiveLogState state;
    state.info = LogInfo { readStart, writePos, 0, memEnd, 0, 0, -1 };
    // Needs the pointers above to be set, since the byte count comes from them.
    computeLogCounts(&state.info);
    state.hardware = "HW1";
    state.software = "SW1";
    state.log = "LOG1";
    state.hostUtc = hostUtc;
    return state;
}

std::span<const unsigned char> logBlock(const std::vector<unsigned char>& log, int index)
{
    std::size_t offset = static_cast<std::size_t>(index) * LOG_BLOCK_SIZE;
    // The block must start within the log, or the subtraction would wrap around. Block 3 of 14400
    // bytes starts at 12288 and has 2112.
    return std::span<const unsigned char>(log).subspan(offset, std::min<std::size_t>(LOG_BLOCK_SIZE, log.size() - offset));
}

ArchiveStatus archiveWholeLog(const std::string& folder, const std::vector<unsigned char>& log,
    const ArchiveLogState& state, LogArchive* archive)
{
    ArchiveStatus status = createLogArchive(folder, state, logBlock(log, 0), archive);
    std::int32_t address = state.info.readStart;
    int blocks = static_cast<int>((log.size() + LOG_BLOCK_SIZE - 1) / LOG_BLOCK_SIZE);
    for (int i = 1; i < blocks && status.result == ARCHIVE_OK; ++i) {
        // Block 0 went to readStart, so the address moves on before each later block is stored,
        // wrapping at memEnd.
        address = nextLogBlockAddress(address, state.info.memEnd);
        status = putArchiveBlock(archive, i, address, logBlock(log, i));
    }
    if (status.result == ARCHIVE_OK)
        status = writeArchiveRecord(archive);
    return status;
}

testing::AssertionResult sameBytes(std::span<const unsigned char> actual, std::span<const unsigned char> expected)
{
    auto differs = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    // The search stops at the shorter end, so a mere prefix is caught by the sizes.
    if (actual.size() == expected.size() && differs.first == actual.end())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                       << " expected, first difference at offset " << (differs.first - actual.begin());
}
