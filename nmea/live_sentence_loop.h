#pragma once
// The live view's loop over the logger's NMEA output: line after line, each
// parsed into the fix record and handed on, until told to stop.

#include "nmea/fix_record.h"
#include "nmea/sentence_parsers.h"
#include "serial/port_lines.h"
#include "serial/serial_port.h"

#include <functional>

// Asked before each line (and while waiting for a line's '$'): false ends the loop.
using KeepRunningFn = std::function<bool()>;
// Told of each line read (empty when the wait for '$' ran out) after it was
// parsed into record; kind is parseSentence's result (SENTENCE_RMC, ...) and
// delivered what the sentence gave (all empty when it was not parsed).
using SentenceFn = std::function<void(
    const char* line, SentenceResult kind, const FixRecord& record, const FixValues& delivered)>;

// Reads one line as the live view does: waits for '$' (discarding), collects up
// to NMEA_LINE_MAX characters until '\r' or a read time-out; each byte waits at
// most the port's read time-out. line must hold NMEA_LINE_MAX + 1 bytes; an
// empty line means the wait for '$' timed out (or, once keepRunning says
// false, ran NMEA_LINE_MAX bytes long). Returns how the line ended.
LineEnd readNmeaLine(SerialPort& port, char* line, const KeepRunningFn& keepRunning);

// While keepRunning: read a line, parse it into *record, hand all to onSentence.
// Only a line ended by its '\r' may pass without a checksum: one cut short by a
// time-out or by its length is handed on unparsed (SENTENCE_OTHER) unless it
// carries a checksum, so a fragment never reads as a whole field. A lost line
// is waited on like a silent one, so the loop never spins.
void liveSentenceLoop(SerialPort& port, FixRecord* record, const KeepRunningFn& keepRunning,
    const SentenceFn& onSentence);
