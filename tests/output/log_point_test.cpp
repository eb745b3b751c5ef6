// Decoding the logger's 16-byte records and their packed time.

#include "output/log_point.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <vector>

// Found by the comparison and printing of the test framework, hence global.
inline bool operator==(const LogTime& a, const LogTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute
        && a.second == b.second;
}

// Numbers are printed without padding, so a failure shows zero time as 2000-0-0 0:0:0.
inline void PrintTo(const LogTime& t, std::ostream* out)
{
    *out << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second;
}

namespace {

using Record = std::array<unsigned char, LOG_RECORD_SIZE>;

// The reverse of unpackLogTime, except that the year is given as the stored field, counted from
// 2000. Hour 31 alone becomes 31 << 12, or 126976.
std::uint32_t packTime(unsigned yearField, unsigned month, unsigned day, unsigned hour, unsigned minute,
    unsigned second)
{
    return yearField << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

struct DecodeCase {
    const char* what;
    Record bytes;
    LogPoint expected;
};

// The record holds flags at byte 0, time at 2, latitude at 6, longitude at 10 and altitude at 14,
// each with its lowest byte first. So bytes 03 04 05 06 give the time 0x06050403, and 00 7B 2B 1D
// give 0x1D2B7B00, which is latitude 489388800.
const DecodeCase DECODE_CASES[] = {
    {"all zero", {}, {0, 0, 0, 0, 0}},
    {"every byte distinct: field order and byte order",
        {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10},
        {0x0201, 0x06050403u, 0x0A090807, 0x0E0D0C0B, 0x100F}},
    {"negative one everywhere signed",
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0, 0, -1, -1, -1}},
    {"extremes: top bits set in the unsigned fields, lowest signed values",
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80},
        {0xFFFF, 0xFFFFFFFFu, INT32_MIN, INT32_MIN, -32768}},
    {"highest signed values",
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F},
        {0, 0, INT32_MAX, INT32_MAX, 32767}},
    {"a real point: 48.93888 N, 9.1 E, 250 m, track start",
        {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7B, 0x2B, 0x1D, 0xC0, 0x8C, 0x6C, 0x05, 0xFA, 0x00},
        {LOG_FLAG_TRACK_START, 0, 489388800, 91000000, 250}},
};

TEST(DecodeLogPoint, FieldsFromRecordBytes)
{
    for (const DecodeCase& c : DECODE_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeLogPoint(c.bytes.data()), c.expected);
    }
}

TEST(DecodeLogPoint, AnyOffsetInABlockGivesTheSameRecords)
{
    // Records start one byte into the buffer, so none of them is aligned.
    std::vector<unsigned char> buffer(1 + LOG_RECORD_SIZE * std::size(DECODE_CASES));
    // Record i starts at 1 + 16 * i, so with the field offsets all even, each field lands on an
    // odd address relative to the buffer's start.
    for (std::size_t i = 0; i < std::size(DECODE_CASES); ++i)
        std::memcpy(&buffer[1 + i * LOG_RECORD_SIZE], DECODE_CASES[i].bytes.data(), LOG_RECORD_SIZE);
    // Decoding waits until the whole block is filled, so each record has its real neighbours
    // around it and a read beyond its 16 bytes would pick up foreign data.
    for (std::size_t i = 0; i < std::size(DECODE_CASES); ++i) {
        SCOPED_TRACE(DECODE_CASES[i].what);
        EXPECT_EQ(decodeLogPoint(&buffer[1 + i * LOG_RECORD_SIZE]), DECODE_CASES[i].expected);
    }
}

struct TimeCase {
    const char* what;
    std::uint32_t time;
    LogTime expected;
};

TEST(UnpackLogTime, FieldsAsStoredWithoutRangeTest)
{
    // Fields are cut out by width alone, with no calendar test. Setting one field to all ones
    // while the rest stay zero shows a wrong shift or mask: minute 63 must leave both hour and
    // second at 0.
    const TimeCase cases[] = {
        {"zero is 2000-00-00 00:00:00", 0, {2000, 0, 0, 0, 0, 0}},
        {"an ordinary time", packTime(9, 8, 30, 13, 33, 9), {2009, 8, 30, 13, 33, 9}},
        {"year field 63", packTime(63, 1, 1, 0, 0, 0), {2063, 1, 1, 0, 0, 0}},
        {"month 0", packTime(9, 0, 1, 0, 0, 0), {2009, 0, 1, 0, 0, 0}},
        {"month 13", packTime(9, 13, 1, 0, 0, 0), {2009, 13, 1, 0, 0, 0}},
        {"all bits set: every field at its widest", 0xFFFFFFFFu, {2063, 15, 31, 31, 63, 63}},
        {"each field alone, so none bleeds into its neighbour", packTime(0, 0, 0, 31, 0, 0), {2000, 0, 0, 31, 0, 0}},
        {"minute alone", packTime(0, 0, 0, 0, 63, 0), {2000, 0, 0, 0, 63, 0}},
        {"day alone", packTime(0, 0, 31, 0, 0, 0), {2000, 0, 31, 0, 0, 0}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A mismatch is printed through PrintTo, which names the whole time instead of raw bytes.
        EXPECT_EQ(unpackLogTime(c.time), c.expected);
    }
}

} // namespace
