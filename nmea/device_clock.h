#pragma once
// The receiver's own clock, as its next RMC tells it: what a date correction
// compares with the host's clock to see whether the receiver's dates are
// rolled past the end of its GPS week window.

#include "serial/serial_port.h"

#include <cstdint>
#include <optional>

// How long to listen for an RMC once the line is known to carry NMEA: a
// logger sends one every second.
constexpr int DEVICE_CLOCK_WAIT_MS = 1000;

// The UTC seconds of sentence ("$GPRMC,...", no line end) when it is an RMC
// that passes its checksum and carries a real date and time.
std::optional<std::int64_t> deviceClockOf(const char* sentence);

// Reads the line for at most maxWaitMs and returns the UTC seconds of the
// first $GPRMC that passes its checksum and carries a real date and time;
// nothing when none came in time. Never waits past maxWaitMs.
std::optional<std::int64_t> readDeviceClock(SerialPort& port, int maxWaitMs = DEVICE_CLOCK_WAIT_MS);
