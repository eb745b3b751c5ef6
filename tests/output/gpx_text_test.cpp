// The text the GPX writer produces for points, tracks and file names.

#include "output/gpx_point_text.h"
#include "output/gpx_writer.h"
#include "platform/c_format.h"
#include "tests/output/output_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Puts the second in bits 0 to 5, the minute in 6 to 11, the hour in 12 to 16, the day in 17 to
// 21, the month in 22 to 25 and the year field in 26 to 31. Nothing is masked, so an argument too
// wide for its field would spill into the next one.
std::uint32_t packTime(unsigned yearField, unsigned month, unsigned day, unsigned hour, unsigned minute,
    unsigned second)
{
    return yearField << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

// The year field counts from 2000, so 9 stands for 2009 and this is 2009-08-30 13:33:09.
const std::uint32_t SOME_TIME = packTime(9, 8, 30, 13, 33, 9);

// Goes through writeGpxPoint and a real stream; the GpxPointText tests call formatGpxPoint
// directly.
std::string pointText(const LogPoint& point)
{
    return captureStream([&](std::FILE* f) { writeGpxPoint(f, point); });
}

// Text without a line break comes back whole, since find then gives npos.
std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Stored values count units of 1e-7 degree, so 489388800 is 48.93888 degrees.
struct DegreesCase {
    std::int32_t stored;
    const char* written;
};

TEST(GpxPoint, CoordinatesInDegreesWithSevenDecimals)
{
    // From -9999999 to -1 the whole degrees are zero, so a sign taken from them would be lost:
    // -9999999 / 10000000 is 0, yet "-0.9999999" is wanted. INT32_MIN has no positive counterpart
    // in 32 bits, so negating it as an int32_t would overflow.
    const DegreesCase cases[] = {
        {-1, "-0.0000001"},
        {0, "0.0000000"},
        {1, "0.0000001"},
        {489388800, "48.9388800"},
        {-489388800, "-48.9388800"},
        {-9999999, "-0.9999999"},
        {-10000000, "-1.0000000"},
        {1800000000, "180.0000000"},
        {INT32_MAX, "214.7483647"},
        {INT32_MIN, "-214.7483648"},
    };
    for (const DegreesCase& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string value = c.written;
        // Each value is tried as latitude and then as longitude with the other at zero, so swapped
        // fields show up.
        EXPECT_EQ(firstLine(pointText({0, SOME_TIME, c.stored, 0, 0})),
            "<trkpt lat=\"" + value + "\" lon=\"0.0000000\">");
        EXPECT_EQ(firstLine(pointText({0, SOME_TIME, 0, c.stored, 0})),
            "<trkpt lat=\"0.0000000\" lon=\"" + value + "\">");
    }
}

TEST(GpxPoint, AltitudeAsSignedWholeMetres)
{
    const struct {
        std::int16_t stored;
        const char* line;
    } cases[] = {
        {0, "<ele>0</ele>\n"},
        {-1, "<ele>-1</ele>\n"},
        {250, "<ele>250</ele>\n"},
        {32767, "<ele>32767</ele>\n"},
        {-32768, "<ele>-32768</ele>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The tags and the line break are part of the search, so 250 can't be found inside a
        // longer number.
        EXPECT_NE(pointText({0, SOME_TIME, 0, 0, c.stored}).find(c.line), std::string::npos);
    }
}

TEST(GpxPoint, WaypointBitAddsTheNameLineAndNoOtherBitMatters)
{
    const std::string plain = "<trkpt lat=\"48.9388800\" lon=\"-9.1000000\">\n"
                              "<ele>-12</ele>\n"
                              "<time>2009-08-30T13:33:09Z</time>\n"
                              "</trkpt>\n";
    const std::string waypoint = "<trkpt lat=\"48.9388800\" lon=\"-9.1000000\">\n"
                                 "<ele>-12</ele>\n"
                                 "<time>2009-08-30T13:33:09Z</time>\n"
                                 "<name>WPT</name>\n"
                                 "</trkpt>\n";
    // The waypoint flag is bit 0x0002. 0xFFFD sets every other bit and must still give the plain
    // text, while 0xFFFF adds the name line.
    const struct {
        std::uint16_t flags;
        const std::string& expected;
    } cases[] = {
        {0x0000, plain},
        {LOG_FLAG_TRACK_START, plain},
        {0xFFFC, plain},
        {0xFFFD, plain},
        {LOG_FLAG_WAYPOINT, waypoint},
        {LOG_FLAG_WAYPOINT | LOG_FLAG_TRACK_START, waypoint},
        {0xFFFF, waypoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(pointText({c.flags, SOME_TIME, 489388800, -91000000, -12}), c.expected);
    }
}

TEST(GpxPoint, TimeFieldsWrittenAsStored)
{
    // Month 0, month 13 and second 63 fit their fields and must come out unchanged, neither
    // corrected nor refused. With all bits set, the 4-bit month reads 15, the 5-bit day and hour
    // 31, the 6-bit minute and second 63, and the year 2000 + 63.
    const struct {
        const char* what;
        std::uint32_t time;
        const char* line;
        const char* fileStem;
    } cases[] = {
        {"year field 63", packTime(63, 12, 31, 23, 59, 58), "<time>2063-12-31T23:59:58Z</time>", "20631231_235958"},
        {"month 0", packTime(9, 0, 5, 1, 2, 3), "<time>2009-00-05T01:02:03Z</time>", "20090005_010203"},
        {"month 13", packTime(9, 13, 5, 1, 2, 3), "<time>2009-13-05T01:02:03Z</time>", "20091305_010203"},
        {"widest fields", 0xFFFFFFFFu, "<time>2063-15-31T31:63:63Z</time>", "20631531_316363"},
        {"zero", 0, "<time>2000-00-00T00:00:00Z</time>", "20000000_000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogPoint point {0, c.time, 0, 0, 0};
        // Line breaks on both sides demand that the time stands alone on its line.
        EXPECT_NE(pointText(point).find(std::string("\n") + c.line + "\n"), std::string::npos);
        // The file name is built from the same packed time and must pass odd values through as
        // well.
        EXPECT_EQ(gpxFileName(point, GPX_ONE_FILE), std::string(c.fileStem) + "L.gpx");
    }
}

TEST(GpxFileName, SuffixTellsTheMode)
{
    LogPoint point {0, SOME_TIME, 0, 0, 0};
    const struct {
        GpxFileMode mode;
        const char* name;
    } cases[] = {
        {GPX_FILE_PER_TRACK, "20090830_133309T.gpx"},
        {GPX_ONE_FILE, "20090830_133309L.gpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(gpxFileName(point, c.mode), c.name);
    }
}

TEST(GpxTrack, NameHasAtLeastThreeDigits)
{
    // Three digits are a minimum width: 7 is padded to 007, but 1234 keeps all four digits.
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {1, "<trk>\n<name>Track 001</name>\n<trkseg>\n"},
        {7, "<trk>\n<name>Track 007</name>\n<trkseg>\n"},
        {999, "<trk>\n<name>Track 999</name>\n<trkseg>\n"},
        {1234, "<trk>\n<name>Track 1234</name>\n<trkseg>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(captureStream([&](std::FILE* f) { beginGpxTrack(f, c.number); }), c.text);
    }
    EXPECT_EQ(captureStream(endGpxTrack), "</trkseg>\n</trk>\n");
    EXPECT_EQ(captureStream(writeGpxFooter), "</gpx>\n");
}

// The point text as printf makes it, the reference the hand formatting must match.
std::string printfPoint(const LogPoint& p)
{
    LogTime t = unpackLogTime(p.time);
    // A 32-bit value has at most ten digits, well within the precision of a double, so dividing by
    // 1e7 and printing seven decimals gives back exactly the stored digits.
    std::string text = formatC("<trkpt lat=\"%.7f\" lon=\"%.7f\">\n<ele>%d</ele>\n"
                               "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>\n",
        static_cast<double>(p.latitude) / 1e7, static_cast<double>(p.longitude) / 1e7, p.altitude, t.year, t.month,
        t.day, t.hour, t.minute, t.second);
    if (p.flags & LOG_FLAG_WAYPOINT)
        text += "<name>WPT</name>\n";
    return text + "</trkpt>\n";
}

TEST(GpxPointText, SameBytesAsPrintfOverRandomRecords)
{
    // A fixed seed repeats the same records on each run with the same library, so the record
    // number in a failure can be found again.
    std::mt19937 random(20090830);
    std::uniform_int_distribution<std::uint32_t> any;
    // Small magnitudes too, where the leading zeros of the decimals matter.
    std::uniform_int_distribution<std::int32_t> small(-20000000, 20000000);
    for (int i = 0; i < 200000; ++i) {
        LogPoint p;
        p.flags = static_cast<std::uint16_t>(any(random));
        p.time = any(random);
        // The two low bits of i choose the ranges: 0 draws both coordinates from the full range, 1
        // a small latitude, 2 a small longitude, 3 both small. Small means within 2 degrees of
        // zero.
        p.latitude = (i & 1) ? small(random) : static_cast<std::int32_t>(any(random));
        p.longitude = (i & 2) ? small(random) : static_cast<std::int32_t>(any(random));
        p.altitude = static_cast<std::int16_t>(any(random));
        char buffer[GPX_POINT_TEXT_SIZE];
        int length = formatGpxPoint(p, buffer);
        // The string is built from the returned length, so the buffer needs no terminating zero.
        // The assertion stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(length)), printfPoint(p)) << "record " << i;
    }
}

TEST(GpxPointText, LongestPointFitsTheBuffer)
{
    // The waypoint bit adds the name line, INT32_MIN gives twelve characters for each coordinate,
    // and -32768 is the longest altitude. The time has the same width for every value.
    LogPoint longest {0xFFFF, 0xFFFFFFFFu, INT32_MIN, INT32_MIN, -32768};
    char buffer[GPX_POINT_TEXT_SIZE];
    int length = formatGpxPoint(longest, buffer);
    EXPECT_LE(length, GPX_POINT_TEXT_SIZE);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), printfPoint(longest));
}

} // namespace
