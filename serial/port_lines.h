#pragma once
// Lines off the port, read from its read-ahead bytes: command replies
// ("@AL,..." up to CR or LF) and NMEA sentences ("$GP..." up to CR LF) alike.

#include "serial/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// How a line read ended.
enum class LineEnd {
    Cr,       // at '\r', consumed; a '\n' after it is still on the line
    Lf,       // at '\n', consumed
    Full,     // maxLength characters kept; the rest is still on the line
    Cut,      // the line began, then a read brought nothing before its end
    NoStart,  // no start character came within the rule's bounds
};

// Which bytes end a line.
enum class LineEnding {
    CrOrLf,  // either one (command replies)
    Lf,      // '\n'; a '\r' is dropped from the text
    Cr,      // '\r'; a '\n' is an ordinary character
};

// What a line looks like and how long its start may be waited for.
struct LineRule {
    char start = '$';              // bytes before it are skipped
    std::size_t maxLength = 82;    // characters kept, the start included
    LineEnding ending = LineEnding::CrOrLf;
    bool readsPastFull = false;    // true: a line over maxLength is read to its end, the rest dropped
    // Bytes skipped before the start (and, with readsPastFull, of the line
    // too) before the read gives up as NoStart or Cut.
    int byteLimit = 16384;
    int64_t startDeadlineNs = INT64_MAX;  // monotonic time after which no start is waited for
    // When set, every byte (the line's own included) waits until this
    // monotonic time instead of the read time-out; bytes already there are
    // still taken after it.
    int64_t byteWaitUntilNs = INT64_MAX;
    bool startRestarts = false;    // true: a start character inside a line begins the line anew
    // Asked while waiting for the start: once false, the wait ends within
    // maxLength more bytes.
    std::function<bool()> keepWaiting;
};

// Reads the next line by rule into *line (start included, no line end).
// Every byte waits at most the port's read time-out, or the rule's byteWaitUntilNs.
LineEnd readPortLine(SerialPort& port, const LineRule& rule, std::string* line);
