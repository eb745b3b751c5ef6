#include "nmea/live_sentence_loop.h"

#include "platform/monotonic_clock.h"

#include <cstring>
#include <string>

namespace {

// True when the sentence carries its "*hh" checksum field.
bool carriesChecksum(const char* line)
{
    const char* star = std::strrchr(line, '*');
    return star != nullptr && std::strlen(star) >= 3;
}

} // namespace

LineEnd readNmeaLine(SerialPort& port, char* line, const KeepRunningFn& keepRunning)
{
    LineRule rule;
    rule.start = '$';
    rule.maxLength = NMEA_LINE_MAX;
    rule.ending = LineEnding::Cr;
    // The view waits for a '$' as long as it runs; keepWaiting bounds it after a stop.
    rule.byteLimit = INT32_MAX;
    rule.keepWaiting = keepRunning;
    std::string text;
    LineEnd end = readPortLine(port, rule, &text);
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    return end;
}

void liveSentenceLoop(SerialPort& port, FixRecord* record, const KeepRunningFn& keepRunning,
    const SentenceFn& onSentence)
{
    char line[NMEA_LINE_MAX + 1];
    while (keepRunning()) {
        LineEnd end = readNmeaLine(port, line, keepRunning);
        bool whole = end == LineEnd::Cr;
        FixValues delivered;
        SentenceResult kind = whole || carriesChecksum(line) ? parseSentence(line, record, &delivered) : SENTENCE_OTHER;
        onSentence(line, kind, *record, delivered);
        if (portLineLost(port))
            sleepUntil(deadlineAfterMs(portReadTimeoutMs(port)));
    }
}
