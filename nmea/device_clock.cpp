#include "nmea/device_clock.h"

#include "nmea/fix_week_shift.h"
#include "nmea/sentence_parsers.h"
#include "platform/monotonic_clock.h"
#include "serial/port_lines.h"

#include <climits>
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

std::optional<std::int64_t> readDeviceClock(SerialPort& port, int maxWaitMs)
{
    // A sentence runs from its '$' to CR or LF; a '$' starts it over, and one
    // that grows past a line's length is noise. Nothing is waited for past the
    // wait, so a silent or babbling line cannot stretch it.
    LineRule rule;
    rule.start = '$';
    rule.maxLength = NMEA_LINE_MAX + 1;  // a sentence that reaches it is too long
    rule.ending = LineEnding::CrOrLf;
    rule.startRestarts = true;
    rule.byteLimit = INT32_MAX;
    rule.startDeadlineNs = deadlineAfterMs(maxWaitMs);
    rule.byteWaitUntilNs = rule.startDeadlineNs;
    std::string line;
    for (;;) {
        LineEnd end = readPortLine(port, rule, &line);
        if (end == LineEnd::NoStart)  // the wait is over, or the line lost or cut
            return std::nullopt;
        if (end == LineEnd::Cr || end == LineEnd::Lf)
            if (std::optional<std::int64_t> seconds = deviceClockOf(line.c_str()))
                return seconds;
    }
}
