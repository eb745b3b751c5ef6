#pragma once
// The live view's loop over the logger's NMEA output: line after line, each
// parsed into the fix record and handed on, until told to stop.

#include "nmea/fix_record.h"
#include "nmea/sentence_parsers.h"
#include "serial/serial_port.h"

#include <functional>

// Asked before each line (and while waiting for a line's '$'): false ends the loop.
using KeepRunningFn = std::function<bool()>;
// Told of each line read (empty when the wait for '$' ran out) after it was
// parsed into record; kind is parseSentence's result (SENTENCE_RMC, ...).
using SentenceFn = std::function<void(const char* line, SentenceResult kind, const FixRecord& record)>;

// The port as the live view reads it: a burst at a time, the bytes not used
// yet kept here for the next line. Owns the port's input while the view runs.
struct LiveInput {
    SerialPort port = INVALID_SERIAL_PORT;
    unsigned char bytes[512] {};
    int next = 0;  // the first byte not used yet
    int end = 0;   // one past the last byte read
};

// Reads one line as the live view does: waits for '$' (discarding), collects up
// to NMEA_LINE_MAX characters until '\r' or a read time-out; each byte waits at
// most the port's read time-out. line must hold NMEA_LINE_MAX + 1 bytes; an
// empty line means the wait for '$' timed out (or, once keepRunning says
// false, ran NMEA_LINE_MAX bytes long).
void readNmeaLine(LiveInput* input, char* line, const KeepRunningFn& keepRunning);

// While keepRunning: read a line, parse it into *record, hand both to onSentence.
void liveSentenceLoop(SerialPort port, FixRecord* record, const KeepRunningFn& keepRunning,
    const SentenceFn& onSentence);
