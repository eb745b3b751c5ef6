#include "logger/command_channel.h"

#include "logger/logger_port.h"
#include "platform/c_format.h"
#include "platform/c_numbers.h"
#include "platform/monotonic_clock.h"
#include "serial/port_lines.h"

#include <cstdint>
#include <cstring>

namespace {

// The longest line sendCommand builds: a command below the limit and '\n'.
constexpr int COMMAND_LINE_SIZE = COMMAND_LENGTH_LIMIT + 1;

// The wait for '@' ends after REPLY_WAIT_BYTE_LIMIT discarded bytes or
// REPLY_WAIT_TIMEOUT_FACTOR read time-outs in total. Before a real reply come
// at most a few NMEA sentences (well under 1 KB) or the tail of one 4096-byte
// log block, and the logger answers within one read time-out; 16384 bytes is
// almost 3 s of a line busy without pause at 57600 baud. A device that talks
// but never answers thus ends the wait after at most 15 s at the jobs' 3000 ms.
LineRule replyRule(const SerialPort& port, int capacity)
{
    int timeoutMs = portReadTimeoutMs(port);
    if (timeoutMs <= 0)
        timeoutMs = LOGGER_READ_TIMEOUT_MS;
    LineRule rule;
    rule.start = '@';
    rule.maxLength = static_cast<std::size_t>(capacity - 2);
    rule.byteLimit = REPLY_WAIT_BYTE_LIMIT;
    rule.startDeadlineNs = deadlineAfterMs(static_cast<std::int64_t>(timeoutMs) * REPLY_WAIT_TIMEOUT_FACTOR);
    return rule;
}

// Common start of the three parsers: the text after prefix and its comma, or null.
const char* replyValue(const char* reply, const char* prefix)
{
    if (!reply || !prefix)
        return nullptr;
    std::size_t length = std::strlen(prefix);
    // strncmp stops at the end of a shorter reply, so this also rejects it.
    if (std::strncmp(reply, prefix, length) != 0)
        return nullptr;
    if (reply[length] != ',')
        return nullptr;
    return reply + length + 1;
}

} // namespace

int sendCommand(SerialPort& port, const char* command)
{
    if (!command)
        return 0;
    std::size_t length = std::strlen(command);
    if (length >= static_cast<std::size_t>(COMMAND_LENGTH_LIMIT))
        return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
    char line[COMMAND_LINE_SIZE];
    int lineLength = snprintfC(line, sizeof line, "%s\n", command);
    return writeBytes(port, reinterpret_cast<const unsigned char*>(line), lineLength);
}

int readReplyEnd(SerialPort& port, char* buffer, int capacity, int* terminator)
{
    if (terminator)
        *terminator = REPLY_END_NONE;
    // Too small for "@" and its zero: nothing is read.
    if (!buffer || capacity < 2) {
        if (buffer && capacity == 1)
            buffer[0] = '\0';
        return 0;
    }
    std::string line;
    LineEnd end = readPortLine(port, replyRule(port, capacity), &line);
    // A wait too short for its start keeps just the '@' it has.
    if (end == LineEnd::NoStart)
        line.clear();
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    if (terminator) {
        switch (end) {
        case LineEnd::Cr: *terminator = '\r'; break;
        case LineEnd::Lf: *terminator = '\n'; break;
        case LineEnd::Full: *terminator = REPLY_END_FULL; break;
        case LineEnd::Cut:
        case LineEnd::NoStart: *terminator = REPLY_END_NONE; break;
        }
    }
    return static_cast<int>(line.size());
}

int readReply(SerialPort& port, char* buffer, int capacity)
{
    return readReplyEnd(port, buffer, capacity, nullptr);
}

int replyInt(const char* reply, const char* prefix)
{
    const char* value = replyValue(reply, prefix);
    return value ? decimalPrefixValue(value) : -1;
}

int replyHex(const char* reply, const char* prefix)
{
    const char* value = replyValue(reply, prefix);
    return value ? hexPrefixValue(value) : -1;
}

const char* replyText(const char* reply, const char* prefix)
{
    return replyValue(reply, prefix);
}

LogResult loggerLogin(SerialPort& port)
{
    char reply[REPLY_LINE_SIZE];
    sendCommand(port, "@AL");
    // The first line of the answer carries nothing we use.
    readReply(port, reply, REPLY_LINE_SIZE);
    int length = readReply(port, reply, REPLY_LINE_SIZE);
    if (std::strcmp(reply, "@AL,LoginOK") == 0)
        return LOG_OK;
    if (portLineLost(port))
        return LOG_LINE_LOST;
    // No second line at all is silence, not a refusal.
    return length == 0 ? LOG_TIMEOUT : LOG_FAILED;
}

void loggerLogout(SerialPort& port)
{
    char reply[REPLY_LINE_SIZE];
    sendCommand(port, "@AL,02,01");
    readReply(port, reply, REPLY_LINE_SIZE);
}
