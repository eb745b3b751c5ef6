// The week-fix choice as the command line and the settings file spell it.

#include "output/week_fix_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(WeekFixMode, ParsesAutoOffAndWholeWeeksOnly)
{
    // No accepted text yields 77 weeks, so this value shows whether a refused text left the
    // caller's mode alone.
    const WeekFixMode untouched { WEEK_FIX_WEEKS, 77 };
    // A leading zero doesn't make the number octal: "010240" is 10240, the highest value allowed.
    // Signs, spaces, trailing letters and capitals are refused, as is a number too large for an
    // int.
    struct Case {
        const char* text;
        bool ok;
        WeekFixMode mode;
    } cases[] = {
        { "auto", true, { WEEK_FIX_AUTO, 0 } },
        { "off", true, { WEEK_FIX_OFF, 0 } },
        { "1024", true, { WEEK_FIX_WEEKS, 1024 } },
        { "0", true, { WEEK_FIX_WEEKS, 0 } },
        { "010240", true, { WEEK_FIX_WEEKS, WEEK_FIX_MAX_WEEKS } },
        { "10241", false, untouched },
        { "99999999999999999999", false, untouched },
        { "-1024", false, untouched },
        { "+1024", false, untouched },
        { "1024 ", false, untouched },
        { "12weeks", false, untouched },
        { "", false, untouched },
        { "AUTO", false, untouched },
        { "on", false, untouched },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WeekFixMode mode = untouched;
        EXPECT_EQ(parseWeekFixMode(c.text, &mode), c.ok);
        EXPECT_EQ(mode, c.mode);
        // An accepted mode must survive being written and parsed again. The spelling may change,
        // since "010240" and "10240" are the same mode.
        if (c.ok) {
            WeekFixMode again = untouched;
            EXPECT_TRUE(parseWeekFixMode(weekFixModeText(mode).c_str(), &again));
            EXPECT_EQ(again, mode);
        }
    }
    EXPECT_EQ(weekFixModeText({ WEEK_FIX_WEEKS, 1024 }), "1024");
}

TEST(WeekFixMode, TheSettingsCheckTakesWhatParsesAndNamesTheRest)
{
    // An empty answer means the setting has no problem.
    for (const char* good : { "auto", "off", "0", "10240" })
        EXPECT_EQ(weekFixSettingProblem(good), "") << good;
    // The message quotes the refused text as given, so even an empty setting shows up as a pair of
    // quotes.
    EXPECT_EQ(weekFixSettingProblem("10241"), "week-fix must be auto, off or a number of weeks from 0 to 10240, not \"10241\"");
    EXPECT_EQ(weekFixSettingProblem(""), "week-fix must be auto, off or a number of weeks from 0 to 10240, not \"\"");
}

} // namespace
