// What hovi.conf says to hovi sync, and the numbers of its notifications.

#include "cli/desktop_notify.h"
#include "cli/sync_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each case feeds one set of keys to readSyncSettings() and checks three results together: the
// return value, the problem text and the settings.
TEST(SyncSettings, ValuesAreReadAndABadOneKeepsItsDefault)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> file;
        // In order: whether to erase, a flag that sync-files=one turns false, and the Bluetooth
        // interval in seconds, with 0 for off. A bare number counts minutes, so 5 gives 300 while
        // 90s gives 90. 1441 minutes are 86460 seconds, past the 86400 of a day, so the interval
        // stays 0.
        SyncSettings expected;
        std::string problem;  // "" when every value is taken
    } cases[] = {
        { "nothing set", {}, { false, true, 0 }, "" },
        { "erase after, one file, five minutes", { { "sync-erase", "after" }, { "sync-files", "one" },
            { "sync-bluetooth", "5" } }, { true, false, 300 }, "" },
        { "seconds", { { "sync-bluetooth", "90s" } }, { false, true, 90 }, "" },
        { "off", { { "sync-erase", "never" }, { "sync-bluetooth", "off" } }, { false, true, 0 }, "" },
        { "an unknown erase word never erases", { { "sync-erase", "always" } }, { false, true, 0 },
            "sync-erase takes never or after, not \"always\"" },
        { "a bad interval stays off, the good keys count", { { "sync-bluetooth", "5 min" }, { "sync-files", "one" } },
            { false, false, 0 }, "sync-bluetooth takes off, a number of minutes or of seconds (90s), not \"5 min\"" },
        { "no interval of zero seconds", { { "sync-bluetooth", "0s" } }, { false, true, 0 },
            "sync-bluetooth takes off, a number of minutes or of seconds (90s), not \"0s\"" },
        { "longer than a day", { { "sync-bluetooth", "1441" } }, { false, true, 0 },
            "sync-bluetooth takes off, a number of minutes or of seconds (90s), not \"1441\"" },
        { "the first problem is named", { { "sync-erase", "x" }, { "sync-files", "y" } }, { false, true, 0 },
            "sync-erase takes never or after, not \"x\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncSettings settings;
        std::string problem;
        bool good = readSyncSettings(
            [&](const std::string& key) -> std::optional<std::string> {
                // A key absent from the case yields nullopt, which is distinct from a key set to
                // an empty value.
                auto found = c.file.find(key);
                return found == c.file.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            &settings, &problem);
        EXPECT_EQ(good, c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        // Checked after a failed read too: a bad interval beside sync-files=one must still leave
        // the second flag false.
        EXPECT_EQ(settings, c.expected);
    }
}

TEST(GroupedNumber, ThousandsAreSetApartWithCommas)
{
    // The cases sit on both sides of the first comma (999 and 1,000), need a second one
    // (1,234,567), and show that a minus sign does not count as a digit.
    const std::pair<long long, const char*> cases[] = {
        { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { 4512, "4,512" }, { 123456, "123,456" },
        { 1234567, "1,234,567" }, { -4512, "-4,512" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(groupedNumber(value), text) << value;
}

} // namespace
