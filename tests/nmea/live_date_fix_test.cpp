// The live view's date correction: settled by the first RMC with the
// receiver's clock, then the same for every fix shown.

#include "nmea/live_date_fix.h"
#include "nmea/sentence_parsers.h"
#include "platform/utc_calendar.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The host's clock in these tests: 2026-12-16 12:00:00 UTC. 1024 weeks
// earlier is 2007-05-02.
const std::int64_t HOST_NOW = utcSecondsOf(2026, 12, 16, 12, 0, 0);

// The record after parsing an RMC dated at seconds.
FixRecord rmcRecordAt(std::int64_t seconds)
{
    UtcDateTime t = utcDateTimeOf(seconds);
    char time[16];
    char date[8];
    std::snprintf(time, sizeof time, "%02d%02d%02d.000", t.hour, t.minute, t.second);
    std::snprintf(date, sizeof date, "%02d%02d%02d", t.day, t.month, static_cast<int>(t.year % 100));
    FixRecord record = freshRecord();
    EXPECT_EQ(parseSentence(withChecksum(std::string("$GPRMC,") + time + ",A,4856.3328,N,01146.8259,E,35.75,108.51,"
                                + date + ",,,A").c_str(), &record), SENTENCE_RMC);
    return record;
}

UtcDateTime shownDate(const FixRecord& r) { return { r.year, r.month, r.day, r.hour, r.minute, r.second }; }

WeekFixMode autoMode() { return { WEEK_FIX_AUTO, 0 }; }

TEST(MakeLiveDateFix, OnlyAutoWaitsForTheDevicesClock)
{
    struct {
        const char* what;
        WeekFixMode mode;
        bool settled;
        int weeks;
    } cases[] = {
        { "auto", autoMode(), false, 0 },
        { "off", { WEEK_FIX_OFF, 0 }, true, 0 },
        { "1024 weeks", { WEEK_FIX_WEEKS, 1024 }, true, 1024 },
        { "0 weeks", { WEEK_FIX_WEEKS, 0 }, true, 0 },
    };
    for (const auto& c : cases) {
        LiveDateFix fix = makeLiveDateFix(c.mode);
        EXPECT_EQ(fix.settled, c.settled) << c.what;
        EXPECT_EQ(fix.weeks, c.weeks) << c.what;
        EXPECT_EQ(fix.policy.mode, c.mode) << c.what;
    }
}

TEST(CorrectedFix, TheFirstRmcSettlesTheShiftOfEveryFixShown)
{
    const std::int64_t rolledClock = HOST_NOW - GPS_WINDOW_SECONDS;
    struct {
        const char* what;
        WeekFixMode mode;
        std::int64_t deviceClock;  // the date and time of the first RMC
        int weeks;                 // settled shift
        UtcDateTime shown;         // the first fix as shown
    } cases[] = {
        { "auto, rolled device: today's date", autoMode(), rolledClock, 1024, { 2026, 12, 16, 12, 0, 0 } },
        { "auto, rolled device a day and a half behind the host", autoMode(), rolledClock - 36 * 3600, 1024,
            { 2026, 12, 15, 0, 0, 0 } },
        { "auto, device not rolled", autoMode(), HOST_NOW - 90, 0, { 2026, 12, 16, 11, 58, 30 } },
        { "auto, host clock three days off the rolled device", autoMode(), rolledClock - 3 * 86400, 0,
            { 2007, 4, 29, 12, 0, 0 } },
        { "off leaves a rolled date", { WEEK_FIX_OFF, 0 }, rolledClock, 0, { 2007, 5, 2, 12, 0, 0 } },
        { "fixed weeks apply whatever the clock", { WEEK_FIX_WEEKS, 2048 }, HOST_NOW, 2048, { 2066, 3, 17, 12, 0, 0 } },
    };
    for (const auto& c : cases) {
        LiveDateFix fix = makeLiveDateFix(c.mode);
        FixRecord raw = rmcRecordAt(c.deviceClock);
        FixRecord shown = correctedFix(&fix, raw, HOST_NOW);
        EXPECT_TRUE(fix.settled) << c.what;
        EXPECT_EQ(fix.weeks, c.weeks) << c.what;
        EXPECT_EQ(shownDate(shown), c.shown) << c.what;
        // Only the date moves: every other value is as received.
        FixRecord sameDate = shown;
        sameDate.year = raw.year;
        sameDate.month = raw.month;
        sameDate.day = raw.day;
        EXPECT_EQ(sameDate, raw) << c.what;
    }
}

TEST(CorrectedFix, AFixWithoutTheDevicesDateLeavesTheShiftOpen)
{
    LiveDateFix fix = makeLiveDateFix(autoMode());
    FixRecord gga = freshRecord();
    ASSERT_EQ(parseSentence(SAMPLE_GGA, &gga), SENTENCE_GGA);
    EXPECT_EQ(correctedFix(&fix, gga, HOST_NOW), gga);
    EXPECT_FALSE(fix.settled);

    // An RMC whose date was kept from before but which brought none itself.
    FixRecord noDate = rmcRecordAt(HOST_NOW - GPS_WINDOW_SECONDS);
    ASSERT_EQ(parseSentence(withChecksum("$GPRMC,120001.000,A,4856.3328,N,01146.8259,E,35.75,108.51,,,,A").c_str(),
                  &noDate), SENTENCE_RMC);
    correctedFix(&fix, noDate, HOST_NOW);
    EXPECT_FALSE(fix.settled);

    FixRecord rolled = rmcRecordAt(HOST_NOW - GPS_WINDOW_SECONDS);
    EXPECT_EQ(shownDate(correctedFix(&fix, rolled, HOST_NOW)), (UtcDateTime { 2026, 12, 16, 12, 0, 0 }));
    EXPECT_TRUE(fix.settled);
}

TEST(CorrectedFix, OnceSettledLaterFixesDoNotChangeTheShift)
{
    // Settled as rolled: a later fix that looks unrolled is still moved.
    LiveDateFix rolled = makeLiveDateFix(autoMode());
    correctedFix(&rolled, rmcRecordAt(HOST_NOW - GPS_WINDOW_SECONDS), HOST_NOW);
    ASSERT_EQ(rolled.weeks, 1024);
    EXPECT_EQ(shownDate(correctedFix(&rolled, rmcRecordAt(HOST_NOW), HOST_NOW)), (UtcDateTime { 2046, 8, 1, 12, 0, 0 }));
    EXPECT_EQ(rolled.weeks, 1024);

    // Settled as not rolled: a later rolled fix stays as sent.
    LiveDateFix plain = makeLiveDateFix(autoMode());
    correctedFix(&plain, rmcRecordAt(HOST_NOW), HOST_NOW);
    ASSERT_TRUE(plain.settled);
    EXPECT_EQ(shownDate(correctedFix(&plain, rmcRecordAt(HOST_NOW - GPS_WINDOW_SECONDS), HOST_NOW)),
        (UtcDateTime { 2007, 5, 2, 12, 0, 0 }));
    EXPECT_EQ(plain.weeks, 0);
}

} // namespace
