/*
 * Opens the logger's line at its one fixed speed and tells a logger by a '$' line arriving within
 * byte and time bounds.
 */
#include "logger/logger_port.h"

#include "platform/monotonic_clock.h"
#include "serial/port_lines.h"
#include "serial/port_open.h"

SerialPort openLoggerPort(int comPort, int readTimeoutMs, PortOpenFailure* failure,
    const std::function<bool()>& keepGoing)
{
    return openPort(comPort, BAUD_RATE, readTimeoutMs, failure, keepGoing);
}

SerialPort openLoggerPortAt(const std::string& devicePath, int readTimeoutMs, PortOpenFailure* failure)
{
    return openPortAtPath(devicePath, BAUD_RATE, readTimeoutMs, failure);
}

bool waitForNmea(SerialPort& port, std::string* sentence)
{
    LineRule rule;
    rule.start = '$';
    rule.maxLength = NMEA_SENTENCE_KEEP;
    rule.ending = LineEnding::Lf;
    rule.readsPastFull = true;
    rule.byteLimit = NMEA_WAIT_MAX_BYTES;
    // Scales with the port's own read time-out: 3000 ms gives 15 s, 1000 ms gives 5 s.
    rule.startDeadlineNs = deadlineAfterMs(static_cast<int64_t>(portReadTimeoutMs(port)) * NMEA_WAIT_MAX_TIMEOUTS);
    std::string line;
    bool whole = readPortLine(port, rule, &line) == LineEnd::Lf;
    // A failed wait empties sentence, so no part line or earlier text stays in it.
    if (sentence)
        *sentence = whole ? line : std::string();
    return whole;
}
