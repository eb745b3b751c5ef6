// The texts of time: Exif dates, offsets, GPX times, --offset and --clock,
// and the camera zones (named zones across a summer-time change).

#include "photos/camera_zone.h"
#include "photos/photo_time.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

namespace {

// Midnight, so the expected values below are this plus the time of day: 10:30:05 is 37805 seconds,
// or 37805000 ms.
constexpr std::int64_t JUNE_1_2024 = 1717200000000;  // 2024-06-01T00:00:00Z

TEST(PhotoTime, ReadsExifDateTimesStrictly)
{
    struct Case {
        const char* text;
        // These are digits after the decimal point, not a count of milliseconds: "25" is 250 ms, "
        // 5 " with its blanks is 500 ms, and "123456" is cut to 123 ms.
        const char* subSec;
        bool ok;
        // The wall time taken as if it were UTC. Exif dates carry no zone, so the offset is a
        // separate step.
        std::int64_t utcAsWall;
    };
    // Blanks at the end are allowed, other trailing text is not. Days that the month lacks, hour
    // 24, dashes in the date and missing seconds are refused, and a bad sub-second text refuses
    // the whole time instead of being ignored.
    const Case cases[] = {
        { "2024:06:01 10:30:05", "", true, JUNE_1_2024 + 37805000 },
        { "2024:06:01 10:30:05", "25", true, JUNE_1_2024 + 37805250 },
        { "2024:06:01 10:30:05", "123456", true, JUNE_1_2024 + 37805123 },
        { "2024:06:01 10:30:05 ", " 5 ", true, JUNE_1_2024 + 37805500 },
        { "    :  :     :  :  ", "", false, 0 },  // a camera without a set clock
        { "0000:00:00 00:00:00", "", false, 0 },
        { "2024:02:30 10:00:00", "", false, 0 },
        { "2024:06:01 24:00:00", "", false, 0 },
        { "2024-06-01 10:30:05", "", false, 0 },
        { "2024:06:01 10:30", "", false, 0 },
        { "2024:06:01 10:30:05x", "", false, 0 },
        { "2024:06:01 10:30:05", "1a", false, 0 },
    };
    for (const Case& c : cases) {
        WallTime time;
        ASSERT_EQ(parseExifDateTime(c.text, c.subSec, &time), c.ok) << c.text << " / " << c.subSec;
        if (c.ok) {
            EXPECT_EQ(time.asUtcMillis(), c.utcAsWall) << c.text << " / " << c.subSec;
        }
    }
}

TEST(PhotoTime, ReadsOffsetsAndGpxTimes)
{
    int offset = 0;
    EXPECT_TRUE(parseUtcOffset("+02:00", &offset));
    EXPECT_EQ(offset, 120);
    EXPECT_TRUE(parseUtcOffset("-05:30", &offset));
    // Offsets are in minutes and the sign covers both parts: -(5 * 60 + 30) = -330, not -270.
    EXPECT_EQ(offset, -330);
    EXPECT_TRUE(parseUtcOffset("+0545", &offset));
    EXPECT_EQ(offset, 345);
    // The hour needs two digits, 15 hours and 60 minutes are out of range, and seconds are not
    // taken. The last text is a tag filled with blanks, which must not pass for an offset of 0.
    for (const char* bad : { "", "02:00", "+2:00", "+15:00", "+02:60", "+02:00:00", "   :  " })
        EXPECT_FALSE(parseUtcOffset(bad, &offset)) << bad;

    std::int64_t utc = 0;
    EXPECT_TRUE(parseIsoUtcMillis("2024-06-01T10:30:05Z", &utc));
    EXPECT_EQ(utc, JUNE_1_2024 + 37805000);
    EXPECT_TRUE(parseIsoUtcMillis("2024-06-01T12:30:05.75+02:00", &utc));
    // 12:30:05.75 less the two hours of its offset is 10:30:05.75, which is 37805750 ms into the
    // day.
    EXPECT_EQ(utc, JUNE_1_2024 + 37805750);
    EXPECT_TRUE(parseIsoUtcMillis("2024-06-01T10:30:05", &utc));  // no zone: UTC
    EXPECT_EQ(utc, JUNE_1_2024 + 37805000);
    for (const char* bad : { "2024-06-01", "2024-06-01T10:30", "2024-13-01T10:30:05Z", "2024-06-01T10:30:05Zjunk" })
        EXPECT_FALSE(parseIsoUtcMillis(bad, &utc)) << bad;
}

TEST(PhotoTime, ReadsClockOffsetsAndTimes)
{
    struct Case {
        const char* text;
        bool ok;
        std::int64_t millis;
    };
    // The last part is always seconds: "+1:30" is 90 seconds and not an hour and a half. The sign
    // covers every part, so "-1:02:03" is -(3600 + 120 + 3) seconds.
    const Case offsets[] = {
        { "95", true, 95000 },
        { "-95", true, -95000 },
        { "+1:30", true, 90000 },
        { "-1:02:03", true, -3723000 },
        { "2.5", true, 2500 },
        { "1:2:3:4", false, 0 },
        { "", false, 0 },
        { "1:", false, 0 },
        { "1h", false, 0 },
    };
    for (const Case& c : offsets) {
        std::int64_t millis = 0;
        ASSERT_EQ(parseClockOffset(c.text, &millis), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(millis, c.millis) << c.text;
        }
    }
    std::int64_t utc = 0;
    // Starts as true so that the check for false below proves the parser sets it.
    bool hasDate = true;
    EXPECT_TRUE(parseClockTime("10:02:05", &utc, &hasDate));
    EXPECT_FALSE(hasDate);
    // Without a date the result is milliseconds since midnight, 10 * 3600 + 2 * 60 + 5 = 36125
    // seconds, so a caller must look at hasDate before using it as a moment.
    EXPECT_EQ(utc, 36125000);
    EXPECT_TRUE(parseClockTime("2024-06-01T10:02:05Z", &utc, &hasDate));
    EXPECT_TRUE(hasDate);
    EXPECT_EQ(utc, JUNE_1_2024 + 36125000);
    EXPECT_FALSE(parseClockTime("25:00:00", &utc, &hasDate));
}

TEST(CameraZone, GivesEachDateTheOffsetItsZoneHadThen)
{
    // Berlin leaves winter time at 2024-03-31 02:00 local; New York on 2024-03-10.
    struct Case {
        const char* zone;
        WallTime wall;
        int offsetMinutes;
    };
    // 01:59:59 and 03:00:00 in Berlin are neighbouring seconds, since the clock skips the hour
    // between; their offsets must differ by 60 minutes.
    const Case cases[] = {
        { "Europe/Berlin", { 2024, 3, 30, 12, 0, 0, 0 }, 60 },
        { "Europe/Berlin", { 2024, 3, 31, 1, 59, 59, 0 }, 60 },
        { "Europe/Berlin", { 2024, 3, 31, 3, 0, 0, 0 }, 120 },
        { "Europe/Berlin", { 2024, 7, 1, 12, 0, 0, 0 }, 120 },
        { "America/New_York", { 2024, 3, 9, 12, 0, 0, 0 }, -300 },
        { "America/New_York", { 2024, 3, 11, 12, 0, 0, 0 }, -240 },
        { "Asia/Kolkata", { 2024, 1, 1, 0, 0, 0, 0 }, 330 },
        { "+03:00", { 2024, 1, 1, 0, 0, 0, 0 }, 180 },
        { "-09:30", { 2024, 7, 1, 0, 0, 0, 0 }, -570 },
    };
    // With the computer on UTC, a zone that was ignored would give 0, which none of the cases
    // expects.
    TimeZoneScope computer("UTC");
    for (const Case& c : cases) {
        CameraZone zone;
        ASSERT_TRUE(parseCameraZone(c.zone, &zone)) << c.zone;
        WallTime walls[] = { c.wall };
        EXPECT_EQ(zoneOffsetsAt(zone, walls).at(0), c.offsetMinutes) << c.zone;
    }
    // The computer's zone is left as it was.
    CameraZone computerZone;
    // A default CameraZone stands for the computer's zone. In July Berlin would give 120, so 0
    // shows that the named zones did not stick.
    WallTime summer[] = { { 2024, 7, 1, 12, 0, 0, 0 } };
    EXPECT_EQ(zoneOffsetsAt(computerZone, summer).at(0), 0);
}

TEST(CameraZone, TakesTheComputersZoneOnThePhotosDate)
{
    TimeZoneScope computer("Europe/Berlin");
    CameraZone zone;
    // Both dates go in with one call, so the offset has to be worked out for each wall time and
    // returned in the same order.
    WallTime walls[] = { { 2024, 1, 15, 12, 0, 0, 0 }, { 2024, 7, 15, 12, 0, 0, 0 } };
    std::vector<int> offsets = zoneOffsetsAt(zone, walls);
    EXPECT_EQ(offsets, (std::vector<int> { 60, 120 }));
}

TEST(CameraZone, RefusesNamesThatAreNoZone)
{
    CameraZone zone;
    // Names that would lead to a file by path are refused even where the file exists, and so is a
    // good name with a line break after it.
    for (const char* bad : { "Mars/Olympus", "../../etc/passwd", "/usr/share/zoneinfo/UTC", "", "auto", "+2",
             "Europe/Berlin\n" })
        EXPECT_FALSE(parseCameraZone(bad, &zone)) << bad;
}

} // namespace
