// The gather's sleeps and what it learns of the line: a table of single
// steps, then whole blocks read from a modelled line that is faster than the
// port's baud or delivers in pieces, as USB chips and the radio do.
#include "serial/line_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int64_t MS = 1'000'000;
// A byte's time at 57600 baud, the logger's own speed, and at 460800.
constexpr std::int64_t AT_57600 = 173'611;
constexpr std::int64_t AT_460800 = 21'701;

struct SleepCase {
    const char* what;
    LinePace pace;
    int missing;
    int baud;
    std::int64_t sleepNs;
};

// Legend: pace is { a byte's time, the sleep it was seen over } (0: not seen);
// a sleep ends at 15/16 of the time the missing bytes need.
const SleepCase SLEEP_CASES[] = {
    { "nothing missing", { AT_460800, 80 * MS }, 0, 57600, 0 },
    { "no baud (a socket): no gather", {}, 100, 0, 0 },
    { "a few bytes at the baud", {}, 10, 57600, 10 * AT_57600 - 10 * AT_57600 / 16 },
    { "a line not seen yet takes a first look only", {}, 4091, 57600, PACE_FIRST_LOOK_NS },
    { "a pace seen over 8 ms is trusted for 32 ms", { AT_460800, 8 * MS }, 3800, 57600, 32 * MS },
    { "a pace seen long enough sets the sleep", { AT_460800, 32 * MS }, 2000, 57600,
        2000 * AT_460800 - 2000 * AT_460800 / 16 },
    { "a pace slower than the baud is never used", { 500'000, 80 * MS }, 10, 57600, 10 * AT_57600 - 10 * AT_57600 / 16 },
    { "a block at the baud sleeps at most the limit", { AT_57600, 500 * MS }, 4096, 57600, GATHER_LIMIT_NS },
    { "more than a second's bytes counts as a second's", { 1'041'666, 500 * MS }, 100000, 9600, GATHER_LIMIT_NS },
};

TEST(LinePace, SleepTable)
{
    for (const SleepCase& c : SLEEP_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gatherSleepNs(c.pace, c.missing, c.baud), c.sleepNs);
    }
}

struct LearnCase {
    const char* what;
    LinePace before;
    int missing;
    int came;
    std::int64_t sleptNs;
    LinePace after;
};

// Legend: at 57600 baud; missing bytes were slept for sleptNs and came came.
const LearnCase LEARN_CASES[] = {
    { "some came over a first look: their pace", {}, 4000, 368, 8 * MS, { 8 * MS / 368, 8 * MS } },
    { "a newer sample replaces an older, longer one", { AT_460800, 80 * MS }, 2000, 150, 3 * MS, { 20'000, 3 * MS } },
    { "all came: half the time they show, as the line may be faster", {}, 100, 100, 8 * MS, { 40'000, 8 * MS } },
    { "all came after a longer look: the longer one is kept", { AT_460800, 80 * MS }, 100, 100, 8 * MS,
        { AT_460800 / 2, 80 * MS } },
    { "all came at once: no faster than 10 Mbaud", {}, 4000, 4000, 2 * MS, { 1000, 2 * MS } },
    { "too few to be slower than the baud", {}, 4000, 10, 8 * MS, { AT_57600, 8 * MS } },
    { "some came over too short a sleep: as before", { AT_460800, 80 * MS }, 4000, 40, 1 * MS, { AT_460800, 80 * MS } },
    { "none came: as before", { AT_460800, 80 * MS }, 4000, 0, 50 * MS, { AT_460800, 80 * MS } },
};

TEST(LinePace, LearnTable)
{
    for (const LearnCase& c : LEARN_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(learnPace(c.before, c.missing, c.came, c.sleptNs, 57600), c.after);
    }
}

// A line that sends a burst at lineBaud, handed over in pieces pieceNs apart
// (0: each byte as it comes). Times count from the burst's start.
struct ModelLine {
    int lineBaud;
    std::int64_t pieceNs;

    int bytesBy(std::int64_t t, int total) const
    {
        const std::int64_t handed = pieceNs > 0 ? t / pieceNs * pieceNs : t;
        return static_cast<int>(std::min<std::int64_t>(total, handed / baudByteNs(lineBaud)));
    }
    // When byte number n (from 1) has been handed over.
    std::int64_t arrival(int n) const
    {
        const std::int64_t due = n * baudByteNs(lineBaud);
        return pieceNs > 0 ? (due + pieceNs - 1) / pieceNs * pieceNs : due;
    }
};

struct BlockRead {
    std::int64_t lateNs;  // how long after its last byte came the block was taken
    int wakeUps;
};

// Reads one block of total bytes as readBytes does: take what is there, let
// the rest gather, and when nothing came, wait for the next byte (poll).
BlockRead readModelBlock(const ModelLine& line, int portBaud, int total, LinePace* pace)
{
    std::int64_t now = 0;
    int wakeUps = 0;
    int got = line.bytesBy(now, total);
    while (got < total) {
        const int missing = total - got;
        const std::int64_t sleepNs = gatherSleepNs(*pace, missing, portBaud);
        now += sleepNs;
        const int came = line.bytesBy(now, total) - got;
        *pace = learnPace(*pace, missing, came, sleepNs, portBaud);
        if (came == 0)
            now = line.arrival(got + 1);
        got = line.bytesBy(now, total);
        ++wakeUps;
    }
    return { now - line.arrival(total), wakeUps };
}

struct LineCase {
    const char* what;
    ModelLine line;
    int portBaud;
};

// Legend: the port is opened at the logger's 57600 baud whatever the line
// carries; a block is 4096 bytes and its reply lines 29 more.
const LineCase LINE_CASES[] = {
    { "logger-sim at 460800 in 2 ms pieces", { 460800, 2 * MS }, 57600 },
    { "a USB chip at 460800 in 1 ms pieces", { 460800, 1 * MS }, 57600 },
    { "a USB chip at 57600 in 1 ms pieces", { 57600, 1 * MS }, 57600 },
    { "a UART at 57600, byte by byte", { 57600, 0 }, 57600 },
    { "a radio at 2 Mbit/s in 5 ms pieces", { 200000, 5 * MS }, 57600 },
};

TEST(LinePace, BlocksEndWhenTheirLastByteComesAtAnySpeed)
{
    for (const LineCase& c : LINE_CASES) {
        SCOPED_TRACE(c.what);
        LinePace pace;
        for (int block = 0; block < 6; ++block) {
            SCOPED_TRACE(block);
            BlockRead read = readModelBlock(c.line, c.portBaud, 4125, &pace);
            // Taken within a piece and a millisecond of the last byte: a sleep may
            // end a piece late, as the bytes counted came at the piece's start ...
            EXPECT_LE(read.lateNs, c.line.pieceNs + 1 * MS);
            // ... and in a few wake-ups, not one per piece.
            EXPECT_LE(read.wakeUps, block == 0 ? 12 : 8);
        }
    }
}

} // namespace
