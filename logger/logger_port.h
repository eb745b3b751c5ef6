#pragma once
// The logger's end of the serial line: its line speed, the read time-outs of
// the live view and of the command jobs, the open and the check that a logger
// (which sends NMEA all the time) is on the line.

#include "serial/port_open.h"
#include "serial/serial_port.h"

#include <cstddef>
#include <functional>
#include <string>

constexpr int BAUD_RATE = 57600;
constexpr int LIVE_READ_TIMEOUT_MS = 1000;
constexpr int LOGGER_READ_TIMEOUT_MS = 3000;

// Opens "COM<comPort>" (or the device at devicePath) at BAUD_RATE; every
// byte read waits at most readTimeoutMs. a port that is not open, with errno, on failure.
// keepGoing (when given) turning false ends a Bluetooth connect early.
SerialPort openLoggerPort(int comPort, int readTimeoutMs, PortOpenFailure* failure = nullptr,
    const std::function<bool()>& keepGoing = {});
SerialPort openLoggerPortAt(const std::string& devicePath, int readTimeoutMs, PortOpenFailure* failure = nullptr);

// A logger sends a sentence at least every second, so a line that has brought
// this many bytes, or run this many read time-outs, without one is not a
// logger; another device may send without pause and must not hold the job.
constexpr int NMEA_WAIT_MAX_BYTES = 16384;
constexpr int NMEA_WAIT_MAX_TIMEOUTS = 5;

// True after a '$' and then a line feed arrived; false as soon as a read
// brings no byte within the read time-out, and also when a line keeps sending
// without a sentence (NMEA_WAIT_MAX_BYTES or NMEA_WAIT_MAX_TIMEOUTS in all).
// sentence, when given, gets the line from the '$' to before its line end
// (at most NMEA_SENTENCE_KEEP characters).
constexpr std::size_t NMEA_SENTENCE_KEEP = 126;
bool waitForNmea(SerialPort& port, std::string* sentence = nullptr);
