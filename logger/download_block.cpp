#include "logger/download_block.h"

#include <cstdint>

#include "logger/command_channel.h"
#include "platform/c_format.h"
#include "platform/monotonic_clock.h"

#include <cstdint>

namespace {

int settleWaitMs(SerialPort& port)
{
    int timeoutMs = portReadTimeoutMs(port);
    return timeoutMs > 0 && timeoutMs < LINE_SETTLE_WAIT_MS ? timeoutMs : LINE_SETTLE_WAIT_MS;
}

// Everything that is on the line before the block command is stale: the block
// only starts after the command. A reply ended at '\r' may still have its '\n'
// on the way, and a cut attempt or a cut reply line may still be arriving; wait
// for those briefly, so that they are gone before the command and can never be
// taken for block bytes. A line that ended at '\n' costs no wait at all.
void clearLineBeforeBlock(SerialPort& port, const BlockLineState& line)
{
    const int waitMs = settleWaitMs(port);
    if (line.attemptCut || line.lastReplyEnd == REPLY_END_FULL) {
        // Drop input until the line is quiet for waitMs, for at most one read
        // time-out, so that a device that keeps talking cannot hold us here.
        int totalMs = portReadTimeoutMs(port);
        const std::int64_t deadline = deadlineAfterMs(totalMs > 0 ? totalMs : waitMs);
        while (inputArrives(port, waitMs)) {
            if (!discardInput(port) || deadlinePassed(deadline))
                break;
        }
    } else if (line.lastReplyEnd == '\r') {
        inputArrives(port, waitMs);  // the '\n' of the pair; the flush below drops it
    }
    discardInput(port);
}

} // namespace

int blockChecksum(const unsigned char* bytes, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value ^= bytes[i];
    return static_cast<int>(value);
}

LogResult fetchLogBlock(SerialPort& port, int address, int size, unsigned char* block, int* received,
    BlockLineState* line)
{
    if (size > LOG_BLOCK_SIZE)
        size = LOG_BLOCK_SIZE;
    if (size < 0)
        size = 0;
    if (line->requested != address)
        requestLogBlock(port, address, line);
    line->requested = -1;

    int count = readBytes(port, block, size);
    *received = count;
    int xorValue = blockChecksum(block, count);
    if (count != size) {
        // The reply lines are not read: whatever of them comes is dropped
        // before the next command.
        line->attemptCut = true;
        return LOG_TIMEOUT;
    }

    char reply[REPLY_LINE_SIZE];
    int end = REPLY_END_NONE;
    readReplyEnd(port, reply, REPLY_LINE_SIZE, &end);
    int checksum = replyHex(reply, "@AL,CS");
    bool checksumLineCut = end == REPLY_END_FULL;
    readReplyEnd(port, reply, REPLY_LINE_SIZE, &end);
    int echo = replyInt(reply, "@AL,05,03");
    line->attemptCut = checksumLineCut;
    line->lastReplyEnd = end;

    if (xorValue != checksum)
        return LOG_BAD_CHECKSUM;
    if (echo != address)
        return LOG_FAILED;
    return LOG_OK;
}

void requestLogBlock(SerialPort& port, int address, BlockLineState* line)
{
    clearLineBeforeBlock(port, *line);
    char command[COMMAND_LENGTH_LIMIT];
    snprintfC(command, sizeof command, "%s,%d", "@AL,05,03", address);
    sendCommand(port, command);
    line->requested = address;
}

std::int32_t firstLogBlockAddress(std::int32_t readStart, std::int32_t memEnd)
{
    return readStart >= memEnd ? 0 : readStart;
}

std::int32_t nextLogBlockAddress(std::int32_t address, std::int32_t memEnd)
{
    std::int64_t next = static_cast<std::int64_t>(address) + LOG_BLOCK_SIZE;
    if (next >= memEnd || next > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(next);
}
