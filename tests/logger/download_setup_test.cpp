// The setup of a download: which clocks its date correction and its archive get.

#include "logger/download_setup.h"
#include "nmea/device_clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// An RMC with a date and time and a right checksum.
const std::string RMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

struct SetupCase {
    const char* what;
    WeekFixKind weekFix;
    const char* archiveFolder;
    std::string firstSentence;
    bool fixGetsClock;
    bool archiveGetsClock;
};

TEST(DownloadSetupTest, TheArchiveKeepsTheDeviceClockWhateverTheDateCorrection)
{
    const std::optional<std::int64_t> clock = deviceClockOf(RMC.c_str());
    ASSERT_TRUE(clock.has_value());
    const SetupCase cases[] = {
        { "correction off, archive on", WEEK_FIX_OFF, "/archive", RMC, false, true },
        { "correction auto, archive on", WEEK_FIX_AUTO, "/archive", RMC, true, true },
        { "correction auto, no archive", WEEK_FIX_AUTO, "", RMC, true, false },
        { "correction off, no archive", WEEK_FIX_OFF, "", RMC, false, false },
        { "no RMC came, none on the line", WEEK_FIX_AUTO, "/archive", "$GPGGA,123519,,,,,0,00,,,M,,M,,*66", false,
            false },
    };
    for (const SetupCase& c : cases) {
        SCOPED_TRACE(c.what);
        SerialPort port;  // closed: a read of the clock finds nothing at once
        DownloadChoices choices { GPX_FILE_PER_TRACK, "out", WeekFixMode { c.weekFix, 0 }, c.archiveFolder, true };
        std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        DownloadSetup setup = setUpDownload(port, choices, c.firstSentence);

        EXPECT_EQ(setup.mode, GPX_FILE_PER_TRACK);
        EXPECT_EQ(setup.folder, "out");
        EXPECT_EQ(setup.weekFix.mode.kind, c.weekFix);
        EXPECT_EQ(setup.weekFix.deviceClock, c.fixGetsClock ? clock : std::nullopt);
        EXPECT_GE(setup.weekFix.hostClock, before);
        EXPECT_EQ(setup.archive.folder, c.archiveFolder);
        EXPECT_EQ(setup.archive.deviceClock, c.archiveGetsClock ? clock : std::nullopt);
        if (setup.archive.folder.empty())
            continue;
        EXPECT_TRUE(setup.archive.fetchAll);
        EXPECT_EQ(setup.archive.hostUtc, setup.weekFix.hostClock);
    }
}

} // namespace
