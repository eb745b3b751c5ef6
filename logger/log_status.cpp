#include "logger/log_status.h"

#include "logger/block_retry.h"
#include "logger/command_channel.h"
#include "logger/download_block.h"
#include "output/log_point.h"

#include <algorithm>
#include "platform/c_format.h"

#include <cstdint>

namespace {

// Asks one pointer; the parsed reply, -1 when it is unusable.
std::int32_t queryPointer(SerialPort& port, const char* command, char* reply)
{
    sendCommand(port, command);
    readReply(port, reply, REPLY_LINE_SIZE);
    return replyInt(reply, command);
}

// Failed attempts at the block that tells a full ring from an empty one.
constexpr int RING_CHECK_BUDGET = 2;

bool blankMemory(const unsigned char* bytes, int count)
{
    return std::all_of(bytes, bytes + count, [](unsigned char byte) { return byte == 0xFF; });
}

} // namespace

LogResult settleEqualPointers(SerialPort& port, LogInfo* info)
{
    if (info->readStart != info->writePos || info->byteCount <= 0)
        return LOG_OK;
    unsigned char block[LOG_BLOCK_SIZE];
    int size = std::min(info->byteCount, LOG_BLOCK_SIZE);
    int received = 0;
    BlockLineState line = FRESH_BLOCK_LINE;
    ErrorBudget budget { 0, RING_CHECK_BUDGET };
    LogResult fetched = fetchBlockWithRetry(port, firstLogBlockAddress(info->readStart, info->memEnd), size, block,
        &received, &line, &budget, {});
    if (fetched != LOG_OK)
        return fetched;
    if (blankMemory(block, size)) {
        info->byteCount = 0;
        info->pointCount = 0;
    }
    return LOG_OK;
}

LogResult computeLogCounts(LogInfo* info)
{
    if (info->readStart < 0 || info->writePos < 0 || info->memStart < 0 || info->memEnd < 0)
        return LOG_FAILED;
    // 64 bits: with a ring that starts past writePos and ends before readStart
    // the wrapped sum falls as low as -2 * INT32_MAX.
    std::int64_t bytes;
    if (info->writePos > info->readStart)
        bytes = static_cast<std::int64_t>(info->writePos) - info->readStart;
    else  // wrapped; equal pointers are a full ring, not an empty log
        bytes = (static_cast<std::int64_t>(info->writePos) - info->memStart)
            + (static_cast<std::int64_t>(info->memEnd) - info->readStart);
    // Pointers that give no 32-bit count are an unusable reply.
    if (bytes > INT32_MAX || bytes < INT32_MIN)
        return LOG_FAILED;
    info->byteCount = static_cast<std::int32_t>(bytes);
    info->pointCount = info->byteCount / LOG_RECORD_SIZE;
    return LOG_OK;
}

LogResult queryLogInfo(SerialPort& port, LogInfo* info)
{
    char reply[REPLY_LINE_SIZE];
    // All four are asked whatever the earlier replies were.
    info->readStart = queryPointer(port, "@AL,05,01", reply);
    info->writePos = queryPointer(port, "@AL,05,02", reply);
    info->memStart = queryPointer(port, "@AL,05,09", reply);
    info->memEnd = queryPointer(port, "@AL,05,10", reply);
    info->trackCount = -1;
    LogResult counted = computeLogCounts(info);
    // Replies cut off by a line that went are not a logger's unusable answer.
    if (counted != LOG_OK)
        return portLineLost(port) ? LOG_LINE_LOST : counted;
    return settleEqualPointers(port, info);
}

LogResult queryVersionTexts(SerialPort& port, LoggerVersions* versions)
{
    static const char* const commands[3] = { "@AL,8,1", "@AL,8,2", "@AL,8,3" };
    char* fields[3] = { versions->hardware, versions->software, versions->log };
    bool complete = true;
    for (int i = 0; i < 3; ++i) {
        char reply[REPLY_LINE_SIZE];
        sendCommand(port, commands[i]);
        readReply(port, reply, REPLY_LINE_SIZE);
        const char* text = replyText(reply, commands[i]);
        snprintfC(fields[i], REPLY_LINE_SIZE, "%s", text ? text : "");
        complete = complete && text;
    }
    return complete ? LOG_OK : LOG_FAILED;
}

LogResult queryVersions(SerialPort& port, char* text)
{
    LoggerVersions versions;
    if (queryVersionTexts(port, &versions) != LOG_OK)
        return LOG_FAILED;
    // Each field may hold up to 118 characters; the whole is cut to fit.
    snprintfC(text, VERSION_TEXT_SIZE, "HW %s, SW %s, LOG %s", versions.hardware, versions.software, versions.log);
    return LOG_OK;
}

LogResult queryLogStatus(SerialPort& port, LogInfo* info, char* versionText)
{
    LogResult result = loggerLogin(port);
    if (result != LOG_OK)
        return result;  // refused: no logout either
    result = queryLogInfo(port, info);
    if (result == LOG_OK)
        result = queryVersions(port, versionText);
    loggerLogout(port);
    return result;
}
