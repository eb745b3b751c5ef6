#include "nmea/live_sentence_loop.h"

void readNmeaLine(SerialPort port, char* line, const KeepRunningFn& keepRunning)
{
    unsigned char byte = 0;
    line[0] = '\0';
    // A line that never brings a '$' but never falls silent either would keep
    // the view alive after it was stopped; once stopped, give it one line's worth.
    int discardedAfterStop = 0;
    do {
        if (readBytes(port, &byte, 1) != 1)
            return;
        if (!keepRunning() && ++discardedAfterStop > NMEA_LINE_MAX)
            return;
    } while (byte != '$');
    int length = 0;
    line[length++] = '$';
    // The '\n' after '\r' is left for the next wait to discard.
    while (length < NMEA_LINE_MAX) {
        if (readBytes(port, &byte, 1) != 1 || byte == '\r')
            break;
        line[length++] = static_cast<char>(byte);
    }
    line[length] = '\0';
}

void liveSentenceLoop(SerialPort port, FixRecord* record, const KeepRunningFn& keepRunning,
    const SentenceFn& onSentence)
{
    char line[NMEA_LINE_MAX + 1];
    while (keepRunning()) {
        readNmeaLine(port, line, keepRunning);
        int kind = parseSentence(line, record);
        onSentence(line, kind, *record);
    }
}
