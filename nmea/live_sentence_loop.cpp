#include "nmea/live_sentence_loop.h"

namespace {

// The next byte of the line; false when none came within the read time-out.
bool nextByte(LiveInput* input, unsigned char* byte)
{
    if (input->next == input->end) {
        input->next = 0;
        input->end = readBurst(input->port, input->bytes, static_cast<int>(sizeof input->bytes));
        if (input->end <= 0) {
            input->end = 0;
            return false;
        }
    }
    *byte = input->bytes[input->next++];
    return true;
}

} // namespace

void readNmeaLine(LiveInput* input, char* line, const KeepRunningFn& keepRunning)
{
    unsigned char byte = 0;
    line[0] = '\0';
    // A line that never brings a '$' but never falls silent either would keep
    // the view alive after it was stopped; once stopped, give it one line's worth.
    int discardedAfterStop = 0;
    do {
        if (!nextByte(input, &byte))
            return;
        if (!keepRunning() && ++discardedAfterStop > NMEA_LINE_MAX)
            return;
    } while (byte != '$');
    int length = 0;
    line[length++] = '$';
    // The '\n' after '\r' is left for the next wait to discard.
    while (length < NMEA_LINE_MAX) {
        if (!nextByte(input, &byte) || byte == '\r')
            break;
        line[length++] = static_cast<char>(byte);
    }
    line[length] = '\0';
}

void liveSentenceLoop(SerialPort port, FixRecord* record, const KeepRunningFn& keepRunning,
    const SentenceFn& onSentence)
{
    char line[NMEA_LINE_MAX + 1];
    LiveInput input;
    input.port = port;
    while (keepRunning()) {
        readNmeaLine(&input, line, keepRunning);
        SentenceResult kind = parseSentence(line, record);
        onSentence(line, kind, *record);
    }
}
