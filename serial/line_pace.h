#pragma once
// How long a read waits for bytes to gather, and what it learns of the line's
// pace from what came. A USB or Bluetooth link may carry bytes faster than the
// baud rate says; a wait that went by the baud alone would oversleep the end of
// a block, and one that trusted a short glimpse of the line too far would too.

#include <cstdint>

// What was seen of the line: the time a byte takes, and how long a wait it was
// measured over. Both 0 before anything was seen.
struct LinePace {
    std::int64_t byteNs = 0;
    std::int64_t seenNs = 0;

    bool operator==(const LinePace&) const = default;
};

// The longest a gather sleeps: a whole block's worth at the slowest speeds
// would be seconds, and a lost line or a stop should be seen well before.
constexpr std::int64_t GATHER_LIMIT_NS = 250'000'000;
// The first wait on a line whose pace is not known yet, long enough to see a
// few of the pieces a USB chip or the radio delivers.
constexpr std::int64_t PACE_FIRST_LOOK_NS = 8'000'000;
// A wait may be this many times as long as the one the pace was seen over.
constexpr std::int64_t PACE_TRUST_FACTOR = 4;

// How long to sleep for missing more bytes at baudRate (> 0): a little short of
// when the last of them is due at the pace seen (or the baud's, never slower),
// no longer than the pace was trusted for, at most GATHER_LIMIT_NS.
std::int64_t gatherSleepNs(const LinePace& pace, int missing, int baudRate);

// The pace after a sleep of sleptNs for missing bytes in which came bytes came.
// All of them: the line may be faster still, so a byte's time is halved. Some,
// over a sleep long enough to tell: the pace they show. None: as it was.
LinePace learnPace(const LinePace& pace, int missing, int came, std::int64_t sleptNs, int baudRate);

// A byte's time at baudRate: start bit, 8 data bits, stop bit.
std::int64_t baudByteNs(int baudRate);
