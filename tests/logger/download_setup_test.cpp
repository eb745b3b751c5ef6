// The setup of a download: which clocks its date correction and its archive get.

#include "logger/download_setup.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Runs setUpDownload over combinations of date correction and archive folder and checks which half
// of the resulting setup receives the logger's clock. The clock comes from a callback that counts
// its calls, so each case also fixes how often the logger is asked: once for an automatic
// correction or an archive, even when both want it, and otherwise not at all.
constexpr std::int64_t DEVICE_CLOCK = 1700000000;

struct SetupCase {
    const char* what;
    WeekFixKind weekFix;
    const char* archiveFolder;
    std::optional<std::int64_t> deviceTells;  // what reading the logger's clock gives
    int reads;                                // how often it is read
    bool fixGetsClock;
    bool archiveGetsClock;
};

TEST(DownloadSetupTest, TheArchiveKeepsTheDeviceClockWhateverTheDateCorrection)
{
    const SetupCase cases[] = {
        { "correction off, archive on", WEEK_FIX_OFF, "/archive", DEVICE_CLOCK, 1, false, true },
        { "correction auto, archive on", WEEK_FIX_AUTO, "/archive", DEVICE_CLOCK, 1, true, true },
        { "correction auto, no archive", WEEK_FIX_AUTO, "", DEVICE_CLOCK, 1, true, false },
        { "correction by weeks, archive on", WEEK_FIX_WEEKS, "/archive", DEVICE_CLOCK, 1, false, true },
        { "correction off, no archive: the line is not read", WEEK_FIX_OFF, "", DEVICE_CLOCK, 0, false, false },
        { "the logger tells no clock", WEEK_FIX_AUTO, "/archive", std::nullopt, 1, false, false },
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadChoices choices { GPX_FILE_PER_TRACK, "out", WeekFixMode { c.weekFix, 0 }, c.archiveFolder, true };
        int reads = 0;
        // Taken before the call, so the host clock in the setup can only be equal or later; a test
        // for equality would fail whenever the second changes in between.
        std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        DownloadSetup setup = setUpDownload(choices, [&] {
            ++reads;
            return c.deviceTells;
        });

        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(setup.mode, GPX_FILE_PER_TRACK);
        EXPECT_EQ(setup.folder, "out");
        EXPECT_EQ(setup.weekFix.mode.kind, c.weekFix);
        EXPECT_EQ(setup.weekFix.deviceClock, c.fixGetsClock ? std::optional { DEVICE_CLOCK } : std::nullopt);
        EXPECT_GE(setup.weekFix.hostClock, before);
        EXPECT_EQ(setup.archive.folder, c.archiveFolder);
        EXPECT_EQ(setup.archive.deviceClock, c.archiveGetsClock ? std::optional { DEVICE_CLOCK } : std::nullopt);
        // Without a folder there is no archive to describe. With one, its host time must be the
        // very reading the date correction got, not a second one.
        if (setup.archive.folder.empty())
            continue;
        EXPECT_TRUE(setup.archive.fetchAll);
        EXPECT_EQ(setup.archive.hostUtc, setup.weekFix.hostClock);
    }
}

} // namespace
