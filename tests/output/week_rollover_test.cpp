// The week rollover rule: which records of a log get their dates moved, and
// by how much.

#include "output/week_rollover.h"
#include "platform/utc_calendar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A case may leave out the time of day: utc(2026, 6, 21) is midnight UTC, the first second of that
// day.
std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return utcSecondsOf(year, month, day, hour, minute, second);
}

const std::int64_t WEEK = 7 * 86400;
// 1024 weeks come to 619,315,200 seconds. WEEK is already 64 bits wide, so this product and sums
// such as 2 * W are computed in 64 bits too.
const std::int64_t W = 1024 * WEEK;
const std::int64_t DAY = 86400;

// The host's clock in every case; a rolled device reads it 1024 weeks early (2007-05-02).
const std::int64_t HOST = utc(2026, 12, 16, 12, 0, 0);
// The five seconds keep the device off an exact distance of W from the host, so the rule has to
// bear a small difference between the clocks. The value is 2007-05-02 12:00:05, and the cases at
// the one-day limit count from it. It has to be defined before RULE_CASES, which dereferences it
// while the constants are initialised in the order they are written.
const std::optional<std::int64_t> ROLLED_DEVICE = HOST - W + 5;
const std::optional<std::int64_t> TRUE_DEVICE = HOST - 5;
// With no device clock the rule has only the records to go by: a jump inside the log still counts,
// but a log without one stays as it is.
const std::optional<std::int64_t> NO_RMC = std::nullopt;
const WeekFixMode AUTO { WEEK_FIX_AUTO, 0 };

// The window of the receiver: its last records before the rollover and its first after it.
const std::int64_t WINDOW_END = utc(2026, 6, 21);
const std::int64_t WINDOW_START = WINDOW_END - W;  // 2006-11-05

// One row is one call of weekFixForUtcTimes. The entries of shifts belong to the records of times
// at the same position, so both lists need the same length.
struct RuleCase {
    const char* what;
    WeekFixMode mode;
    std::optional<std::int64_t> device;
    std::int64_t host;
    std::vector<std::int64_t> times;  // raw record times in write order
    std::vector<std::int64_t> shifts;  // expected, in seconds
    // Comes from comparing the two clocks and not from the records, so it is true for an empty log
    // and with the fix switched off as well.
    bool rolled;
    // Jumps found in the log under AUTO. The off and fixed modes expect 0 even where their records
    // contain a jump.
    int rollovers;
};

// Legend: W is 1024 weeks; ROLLED_DEVICE is the host clock less W (a device
// past its window now); TRUE_DEVICE shows the host's own time; WINDOW_END and
// WINDOW_START bound the 1024 weeks in which the receiver dates.
const RuleCase RULE_CASES[] = {
    { "no rollover: a recent log from a device that is right", AUTO, TRUE_DEVICE, HOST,
        { utc(2026, 12, 1, 8), utc(2026, 12, 1, 9), utc(2026, 12, 15, 17) }, { 0, 0, 0 }, false, 0 },
    { "a jump inside the log: the records from it on move", AUTO, ROLLED_DEVICE, HOST,
        { WINDOW_END - 2, WINDOW_END - 1, WINDOW_START, WINDOW_START + 1 }, { 0, 0, W, W }, true, 1 },
    { "a jump inside the log also without RMC", AUTO, NO_RMC, HOST,
        { WINDOW_END - 60, WINDOW_START + 3600 }, { 0, W }, false, 1 },
    { "a jump inside the log of a device that is right", AUTO, TRUE_DEVICE, HOST,
        { WINDOW_END - 60, WINDOW_START + 3600 }, { 0, W }, false, 1 },
    { "log wholly after the rollover, device rolled: every record moves", AUTO, ROLLED_DEVICE, HOST,
        { utc(2006, 12, 24, 10), utc(2007, 3, 1, 10), *ROLLED_DEVICE + DAY }, { W, W, W }, true, 0 },
    { "log wholly before the rollover, device rolled: nothing moves", AUTO, ROLLED_DEVICE, HOST,
        { utc(2026, 6, 1, 10), utc(2026, 6, 20, 23) }, { 0, 0 }, true, 0 },
    { "device rolled: a record more than a day past its clock was written before the rollover", AUTO,
        ROLLED_DEVICE, HOST, { *ROLLED_DEVICE + DAY, *ROLLED_DEVICE + DAY + 1 }, { W, 0 }, true, 0 },
    { "device not rolled: a 2007 log stays 2007", AUTO, TRUE_DEVICE, HOST,
        { utc(2007, 3, 1, 10), utc(2007, 3, 1, 11) }, { 0, 0 }, false, 0 },
    { "no RMC: the same log stays", AUTO, NO_RMC, HOST, { utc(2007, 3, 1, 10), utc(2007, 3, 1, 11) }, { 0, 0 },
        false, 0 },
    { "host clock far off: the device does not count as rolled", AUTO, ROLLED_DEVICE, utc(2030, 1, 1),
        { utc(2007, 3, 1, 10) }, { 0 }, false, 0 },
    { "host clock two days ahead of the corrected device: still rolled", AUTO, ROLLED_DEVICE,
        *ROLLED_DEVICE + W + 2 * DAY, { utc(2007, 3, 1, 10) }, { W }, true, 0 },
    { "host clock two days and a second ahead: far off", AUTO, ROLLED_DEVICE, *ROLLED_DEVICE + W + 2 * DAY + 1,
        { utc(2007, 3, 1, 10) }, { 0 }, false, 0 },
    { "host clock two days behind: still rolled", AUTO, ROLLED_DEVICE, *ROLLED_DEVICE + W - 2 * DAY,
        { utc(2007, 3, 1, 10) }, { W }, true, 0 },
    { "two rollovers add up; the rolled device clock is not asked when the log has a jump", AUTO, ROLLED_DEVICE,
        HOST, { WINDOW_END - 60, WINDOW_START + 60, WINDOW_END - 120, WINDOW_START + 120 }, { 0, W, W, 2 * W },
        true, 2 },
    { "a step back of exactly 512 weeks is no rollover", AUTO, NO_RMC, HOST,
        { utc(2026, 1, 1), utc(2026, 1, 1) - 512 * WEEK }, { 0, 0 }, false, 0 },
    { "a step back of 512 weeks and a second is one", AUTO, NO_RMC, HOST,
        { utc(2026, 1, 1), utc(2026, 1, 1) - 512 * WEEK - 1 }, { 0, W }, false, 1 },
    { "steps back within a track (a clock set back) are no rollover", AUTO, ROLLED_DEVICE, HOST,
        { utc(2026, 6, 2, 10), utc(2026, 6, 1, 10), utc(2025, 1, 1) }, { 0, 0, 0 }, true, 0 },
    { "off: nothing moves, the device is still reported rolled", { WEEK_FIX_OFF, 0 }, ROLLED_DEVICE, HOST,
        { WINDOW_END - 1, WINDOW_START, utc(2007, 3, 1) }, { 0, 0, 0 }, true, 0 },
    { "fixed 1024 weeks: every record, jump or not", { WEEK_FIX_WEEKS, 1024 }, TRUE_DEVICE, HOST,
        { WINDOW_END - 1, WINDOW_START, utc(2030, 1, 1) }, { W, W, W }, false, 0 },
    { "fixed 52 weeks", { WEEK_FIX_WEEKS, 52 }, NO_RMC, HOST, { utc(2007, 3, 1), utc(2007, 3, 2) },
        { 52 * WEEK, 52 * WEEK }, false, 0 },
    { "fixed 0 weeks moves nothing", { WEEK_FIX_WEEKS, 0 }, NO_RMC, HOST, { utc(2007, 3, 1) }, { 0 }, false, 0 },
    { "an empty log", AUTO, ROLLED_DEVICE, HOST, {}, {}, true, 0 },
};

// Derives the expected recordsShifted from a row's shifts, so the table need not carry it. A
// record moved by two rollovers counts once: { 0, W, W, 2 * W } gives 3.
long long countShifted(const std::vector<std::int64_t>& shifts)
{
    long long count = 0;
    for (std::int64_t shift : shifts)
        count += shift != 0 ? 1 : 0;
    return count;
}

// The rows pin the rule at its edges. Under AUTO, a step back of more than 512 weeks adds W to the
// records from there on. Without such a jump a rolled device's clock decides for each record: up
// to one day past that clock it moves by W, later it stays. A device counts as rolled when its
// clock plus W is at most two days from the host's, on either side.
TEST(WeekRollover, RuleTable)
{
    for (const RuleCase& c : RULE_CASES) {
        SCOPED_TRACE(c.what);
        WeekFixPolicy policy;
        policy.mode = c.mode;
        policy.deviceClock = c.device;
        policy.hostClock = c.host;
        WeekFix fix = weekFixForUtcTimes(policy, c.times);
        // Comparing whole vectors checks the length too: one shift for each record, and none for
        // the empty log.
        EXPECT_EQ(fix.shiftSeconds, c.shifts);
        EXPECT_EQ(fix.summary.deviceRolled, c.rolled);
        EXPECT_EQ(fix.summary.rolloversInLog, c.rollovers);
        EXPECT_EQ(fix.summary.recordsShifted, countShifted(c.shifts));
    }
}

// Packs a time into 32 bits: six for the years since 2000, then four for the month, five each for
// day and hour, and six each for minute and second. Years outside 2000 to 2063 do not fit.
// 2006-11-05 00:00:00 becomes 6 << 26 | 11 << 22 | 5 << 17, which is 449445888. No field is
// checked, which lets a test pack day 0.
std::uint32_t packTime(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<std::uint32_t>(year - 2000) << 26 | static_cast<std::uint32_t>(month) << 22
        | static_cast<std::uint32_t>(day) << 17 | static_cast<std::uint32_t>(hour) << 12
        | static_cast<std::uint32_t>(minute) << 6 | static_cast<std::uint32_t>(second);
}

TEST(WeekRollover, PackedLogTimesAreReadAsUtc)
{
    // The mode keeps its default here, and the expected shifts need that default to act as AUTO
    // does.
    WeekFixPolicy policy;
    policy.deviceClock = ROLLED_DEVICE;
    policy.hostClock = HOST;
    // The last second of the window and the first after the rollover, as a record holds them.
    const std::vector<std::uint32_t> times { packTime(2026, 6, 20, 23, 59, 59), packTime(2006, 11, 5, 0, 0, 0),
        packTime(2006, 11, 5, 0, 0, 1) };
    // The second record lies W less one second before the first, far more than 512 weeks, so it
    // and the one after it move.
    WeekFix fix = weekFixForLogTimes(policy, times);
    EXPECT_EQ(fix.shiftSeconds, (std::vector<std::int64_t> { 0, W, W }));
    EXPECT_EQ(fix.summary.rolloversInLog, 1);
    EXPECT_EQ(fix.summary.recordsShifted, 2);

    // Without the jump, the device's clock decides: up to a day past it a record
    // was written after the rollover. Fields out of the calendar's range carry
    // over (day 0 of December 2006 is 30 November).
    const std::vector<std::uint32_t> after { packTime(2006, 12, 0, 10, 0, 0), packTime(2007, 5, 3, 12, 0, 6) };
    // These two records rise in time, so there is no jump. The limit is ROLLED_DEVICE + DAY,
    // 2007-05-03 12:00:05: the first lies months below it and gets W, the second is one second
    // past it and stays.
    fix = weekFixForLogTimes(policy, after);
    EXPECT_EQ(fix.shiftSeconds, (std::vector<std::int64_t> { W, 0 }));
}

// Live dates have no log to look for a jump in, so the mode and the two clocks decide alone. The
// answer is in weeks, not in seconds as for records, and a fixed number of weeks comes back
// whatever the device shows.
TEST(WeekRollover, LiveDatesFollowTheDeviceClock)
{
    struct Case {
        const char* what;
        WeekFixMode mode;
        std::optional<std::int64_t> device;
        int weeks;
    } cases[] = {
        { "auto, rolled", AUTO, ROLLED_DEVICE, 1024 },
        { "auto, right", AUTO, TRUE_DEVICE, 0 },
        { "auto, no RMC", AUTO, NO_RMC, 0 },
        { "off, rolled", { WEEK_FIX_OFF, 0 }, ROLLED_DEVICE, 0 },
        { "fixed, right", { WEEK_FIX_WEEKS, 2048 }, TRUE_DEVICE, 2048 },
    };
    for (const Case& c : cases) {
        WeekFixPolicy policy;
        policy.mode = c.mode;
        policy.deviceClock = c.device;
        policy.hostClock = HOST;
        EXPECT_EQ(liveWeekShift(policy), c.weeks) << c.what;
    }
}

} // namespace
