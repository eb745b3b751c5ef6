#include "nmea/device_clock.h"

#include "nmea/fix_week_shift.h"
#include "nmea/sentence_parsers.h"
#include "platform/monotonic_clock.h"

#include <string>

std::optional<std::int64_t> deviceClockOf(const char* sentence)
{
    FixRecord record;
    initFixRecord(&record);
    std::int64_t seconds = 0;
    if (parseSentence(sentence, &record) == SENTENCE_RMC && fixRecordUtcSeconds(record, &seconds))
        return seconds;
    return std::nullopt;
}

std::optional<std::int64_t> readDeviceClock(SerialPort port, int maxWaitMs)
{
    const int64_t deadline = deadlineAfterMs(maxWaitMs);
    std::string line;
    bool inSentence = false;
    while (!deadlinePassed(deadline)) {
        // Only read what is there, so a silent line cannot stretch the wait.
        int leftMs = pollTimeoutUntil(deadline);
        unsigned char byte = 0;
        if (!inputArrives(port, leftMs) || readBytes(port, &byte, 1) != 1)
            break;
        if (byte == '$') {
            line.assign(1, '$');
            inSentence = true;
        } else if (inSentence && (byte == '\r' || byte == '\n')) {
            inSentence = false;
            if (std::optional<std::int64_t> seconds = deviceClockOf(line.c_str()))
                return seconds;
        } else if (inSentence) {
            line += static_cast<char>(byte);
            if (line.size() > static_cast<std::size_t>(NMEA_LINE_MAX))
                inSentence = false;  // longer than any sentence: noise
        }
    }
    return std::nullopt;
}
