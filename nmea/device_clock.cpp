#include "nmea/device_clock.h"

#include "nmea/fix_week_shift.h"
#include "nmea/sentence_framing.h"
#include "nmea/sentence_parsers.h"
#include "platform/monotonic_clock.h"


std::optional<std::int64_t> deviceClockOf(const char* sentence)
{
    FixRecord record;
    initFixRecord(&record);
    std::int64_t seconds = 0;
    if (parseSentence(sentence, &record) == SENTENCE_RMC && fixRecordUtcSeconds(record, &seconds))
        return seconds;
    return std::nullopt;
}

std::optional<std::int64_t> readDeviceClock(SerialPort& port, int maxWaitMs)
{
    const int64_t deadline = deadlineAfterMs(maxWaitMs);
    SentenceAssembler line { static_cast<std::size_t>(NMEA_LINE_MAX), {}, false };
    while (!deadlinePassed(deadline)) {
        // Only read what is there, so a silent line cannot stretch the wait.
        int leftMs = pollTimeoutUntil(deadline);
        unsigned char byte = 0;
        if (!inputArrives(port, leftMs) || readBytes(port, &byte, 1) != 1)
            break;
        if (takeSentenceByte(&line, byte))
            if (std::optional<std::int64_t> seconds = deviceClockOf(line.sentence.c_str()))
                return seconds;
    }
    return std::nullopt;
}
