// The week-fix mode text and the settings file that can hold it.

#include "platform/settings_file.h"
#include "platform/week_fix_mode.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(WeekFixMode, ParsesAutoOffAndWholeWeeksOnly)
{
    const WeekFixMode untouched { WEEK_FIX_WEEKS, 77 };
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
        if (c.ok) {
            WeekFixMode again = untouched;
            EXPECT_TRUE(parseWeekFixMode(weekFixModeText(mode).c_str(), &again));
            EXPECT_EQ(again, mode);
        }
    }
    EXPECT_EQ(weekFixModeText({ WEEK_FIX_WEEKS, 1024 }), "1024");
}

struct TextCase {
    const char* what;
    const char* text;
    bool ok;
    bool given;
    WeekFixMode mode;
    const char* error;
};

TEST(SettingsText, KeyValueLinesCommentsAndBadValues)
{
    const WeekFixMode none {};
    const TextCase cases[] = {
        { "empty file", "", true, false, none, "" },
        { "comments and blanks only", "# hovi\n\n   \t\n", true, false, none, "" },
        { "auto", "week-fix=auto\n", true, true, { WEEK_FIX_AUTO, 0 }, "" },
        { "blanks around, CR LF, trailing comment", "  week-fix \t=  off  # for now\r\n", true, true,
            { WEEK_FIX_OFF, 0 }, "" },
        { "weeks, no final line end", "week-fix=1024", true, true, { WEEK_FIX_WEEKS, 1024 }, "" },
        { "byte order mark", "\xEF\xBB\xBFweek-fix=auto\n", true, true, { WEEK_FIX_AUTO, 0 }, "" },
        { "the last line counts", "week-fix=off\nweek-fix=512\n", true, true, { WEEK_FIX_WEEKS, 512 }, "" },
        { "unknown keys ignored", "colour=blue\nweek-fixes=banana\nweek-fix=auto\n", true, true,
            { WEEK_FIX_AUTO, 0 }, "" },
        { "commented out", "#week-fix=auto\n", true, false, none, "" },
        { "key in another case is another key", "Week-Fix=auto\n", true, false, none, "" },
        { "bad value", "# mine\nweek-fix=sometimes\n", false, false, none,
            "line 2: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"sometimes\"" },
        { "empty value", "week-fix=\n", false, false, none,
            "line 1: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"\"" },
        { "bad value leaves the good line before it", "week-fix=off\nweek-fix=on\n", false, true,
            { WEEK_FIX_OFF, 0 }, "line 2: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"on\"" },
        { "not key=value, later lines still read", "week-fix auto\nweek-fix=auto\n", false, true,
            { WEEK_FIX_AUTO, 0 }, "line 1: \"week-fix auto\" is not key=value" },
        { "no key", "=auto\n", false, false, none, "line 1: \"=auto\" is not key=value" },
        { "the first problem is reported", "x\n\ny\n", false, false, none, "line 1: \"x\" is not key=value" },
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        HoviSettings settings;
        std::string error;
        EXPECT_EQ(parseSettingsText(c.text, &settings, &error), c.ok);
        EXPECT_EQ(settings.weekFixGiven, c.given);
        if (c.given) {
            EXPECT_EQ(settings.weekFix, c.mode);
        }
        EXPECT_EQ(error, c.error);
    }
}

class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(SettingsFile, PathFollowsTheConfigurationFolder)
{
    {
        ScopedEnvVar xdg("XDG_CONFIG_HOME", "/cfg");
        ScopedEnvVar home("HOME", "/home/u");
        EXPECT_EQ(settingsFilePath(), "/cfg/hovi/hovi.conf");
    }
    for (const char* xdg : { static_cast<const char*>(nullptr), "", "relative/cfg" }) {
        ScopedEnvVar config("XDG_CONFIG_HOME", xdg);
        ScopedEnvVar home("HOME", "/home/u");
        EXPECT_EQ(settingsFilePath(), "/home/u/.config/hovi/hovi.conf") << (xdg ? xdg : "(unset)");
    }
}

TEST(SettingsFile, ReadsAFileAndTellsAMissingOneFromABadOne)
{
    TempDir dir;
    HoviSettings settings;
    std::string error;
    EXPECT_EQ(readSettingsFile(dir.file("hovi.conf"), &settings, &error), SETTINGS_ABSENT);
    EXPECT_FALSE(settings.weekFixGiven);

    writeFile(dir.file("hovi.conf"), "# hovi\nweek-fix=2048\n");
    EXPECT_EQ(readSettingsFile(dir.file("hovi.conf"), &settings, &error), SETTINGS_READ);
    EXPECT_TRUE(settings.weekFixGiven);
    EXPECT_EQ(settings.weekFix, (WeekFixMode { WEEK_FIX_WEEKS, 2048 }));

    writeFile(dir.file("bad.conf"), "week-fix=yes\n");
    HoviSettings fresh;
    EXPECT_EQ(readSettingsFile(dir.file("bad.conf"), &fresh, &error), SETTINGS_BAD);
    EXPECT_FALSE(fresh.weekFixGiven);
    EXPECT_EQ(error,
        dir.file("bad.conf")
            + " line 1: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"yes\"; correct or "
              "remove that line.");

    // A folder where the file should be cannot be read as one.
    ASSERT_EQ(mkdir(dir.file("folder.conf").c_str(), 0700), 0);
    error.clear();
    EXPECT_EQ(readSettingsFile(dir.file("folder.conf"), &fresh, &error), SETTINGS_BAD);
    EXPECT_NE(error.find(dir.file("folder.conf")), std::string::npos) << error;

    writeFile(dir.file("huge.conf"), std::string(100 * 1024, '#'));
    EXPECT_EQ(readSettingsFile(dir.file("huge.conf"), &fresh, &error), SETTINGS_BAD);
    EXPECT_NE(error.find("larger than a settings file"), std::string::npos) << error;
}

} // namespace
