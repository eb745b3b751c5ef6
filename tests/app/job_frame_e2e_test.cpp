// The common job frame end to end: dialog-driver runs the real handlers,
// worker and jobs against logger-sim on a pseudo-terminal.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Read time-outs are divided by this, so that silent-line cases stay quick.
constexpr int kDivisor = 10;

// GoogleTest builds a new fixture for each test, so no link, file or simulator carries over. A
// test starts the simulator if it needs one, plays a script of button presses and waits through
// the driver, and then checks the recorded events: "text", a control's number and its new text, or
// "box" with title and message.
class JobFrame : public ::testing::Test {
protected:
    DriverRun drive(const std::string& script) { return runDriver(script, ports.path(), work.path(), kDivisor); }

    // Members are destroyed in reverse order, so the simulator goes before the folder that holds
    // its port link.
    TempDir ports;
    TempDir work;
    LoggerSim sim;
};

// Returns the port's state texts in the order shown; comparing the whole list also catches a
// missing or repeated state.
std::vector<std::string> portStates(const DriverRun& run) { return eventsWithPrefix(run, "text 4044 "); }

std::vector<std::string> boxes(const DriverRun& run) { return eventsWithPrefix(run, "box "); }

TEST_F(JobFrame, GoodPortOpensWaitsForNmeaAndCloses)
{
    ASSERT_TRUE(sim.start(ports.path(), 6, { "--nmea-rate", "10" }));
    DriverRun run = drive("press 4034\nwait 4044 Ready 20000\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(portStates(run),
        (std::vector<std::string> { "text 4044 Open COM ...", "text 4044 COM Open !", "text 4044 Ready" }));
    // The confirmation is expected exactly once, and the script sends nothing to answer it.
    EXPECT_EQ(boxes(run), std::vector<std::string> { "box Are You Sure?|Clear WB-201 Log Memory?" });
    EXPECT_TRUE(eventsWithPrefix(run, "text 4003 ").empty()) << "the erase job sets no status text";
    EXPECT_EQ(run.events.back(), "exit 0");
}

TEST_F(JobFrame, StatusJobResetsItsTextsBeforeOpening)
{
    ASSERT_TRUE(sim.start(ports.path(), 6, { "--nmea-rate", "10" }));
    DriverRun run = drive("press 4030\nwait 4044 Ready 20000\n");
    // Guards the fixed indices below, which reach up to 3.
    ASSERT_GE(run.events.size(), 4u);
    // After "text 4005 6" of the initialisation come the resets, then the port.
    EXPECT_EQ(run.events[1], "text 4033 - Points - Bytes");
    EXPECT_EQ(run.events[2], "text 4003 ");
    EXPECT_EQ(run.events[3], "text 4044 Open COM ...");
}

TEST_F(JobFrame, MissingDeviceReportsComOpenFailed)
{
    // COM6 does exist here, so each failure comes from the number chosen and not from an empty
    // port folder.
    ASSERT_TRUE(sim.start(ports.path(), 6));
    // Port 0, an unlinked port, and a number that becomes negative as an int.
    const std::pair<const char*, int> cases[] = { { "0", 0 }, { "7", 7 }, { "4000000000", -294967296 } };
    for (const auto& [com, number] : cases) {
        DriverRun run = drive(std::string("set 4005 ") + com + "\npress 4030\nwait 4044 Ready 20000\n");
        // A failed open goes straight to "Ready", with no "COM Open !" between.
        EXPECT_EQ(portStates(run), (std::vector<std::string> { "text 4044 Open COM ...", "text 4044 Ready" })) << com;
        EXPECT_EQ(boxes(run), std::vector<std::string> { "box Achtung|COM Open Failed!" }) << com;
        // The job empties the status line first, so the reason is the last text. For 4000000000
        // that reason names 4000000000 - 4294967296 = -294967296.
        EXPECT_EQ(eventsWithPrefix(run, "text 4003 ").back(), comNotLinkedEvent(number)) << com;
    }
}

TEST_F(JobFrame, DownloadEmptiesItsResultBeforeTheOpenFailedBox)
{
    DriverRun run = drive("set 4005 9\npress 4023\nwait 4044 Ready 20000\n");
    // The order matters here: the result (4040) is emptied with the other resets and again just
    // before the box, so no result stands behind it. No second box follows for the download
    // itself.
    std::vector<std::string> expected { "text 4005 6", "text 4033 - Points - Bytes", "text 4040 ", "text 4003 ",
        "text 4044 Open COM ...", comNotLinkedEvent(9), "text 4040 ", "box Achtung|COM Open Failed!",
        "text 4044 Ready", "exit 0" };
    EXPECT_EQ(run.events, expected);
}

TEST_F(JobFrame, LiveViewKeepsItsStateAfterComOpenFailed)
{
    // The failed live view still counts as running: the first 4023 is refused as not idle, the
    // second 4002 only switches the view off, and the last 4023 gets as far as opening the port.
    // That makes three boxes but two button texts.
    DriverRun run = drive("set 4005 9\npress 4002\nwait 4044 Ready 20000\npress 4023\npress 4002\npress 4023\n"
                          "wait 4044 Ready 20000\n");
    EXPECT_EQ(boxes(run), (std::vector<std::string> { "box Achtung|COM Open Failed!", "box Achtung|ERROR: Not idle",
                              "box Achtung|COM Open Failed!" }));
    std::vector<std::string> button = eventsWithPrefix(run, "text 4002 ");
    EXPECT_EQ(button, (std::vector<std::string> { "text 4002 GPS Stop", "text 4002 GPS Start" }));
}

TEST_F(JobFrame, NoNmeaFromASilentOrBabblingLogger)
{
    for (const char* mode : { "--silent", "--garbage" }) {
        // Each mode gets its own simulator and port folder, which is why runDriver is called
        // directly: drive() would use the fixture's folder.
        LoggerSim quiet;
        TempDir quietPorts;
        ASSERT_TRUE(quiet.start(quietPorts.path(), 6, { mode })) << mode;
        DriverRun run = runDriver("press 4030\nwait 4044 Ready 30000\n", quietPorts.path(), work.path(), kDivisor);
        EXPECT_EQ(boxes(run), std::vector<std::string> { "box Achtung|No NMEA data received!" }) << mode;
        EXPECT_EQ(portStates(run).back(), "text 4044 Ready") << mode;
        // The status job shows nothing after a failed check.
        EXPECT_EQ(eventsWithPrefix(run, "text 4033 ").size(), 1u) << mode;
    }
}

TEST_F(JobFrame, DownloadWithoutNmeaEndsInAnUnspecifiedError)
{
    ASSERT_TRUE(sim.start(ports.path(), 6, { "--silent" }));
    DriverRun run = drive("press 4023\nwait 4044 Ready 20000\n");
    // Two boxes in this order: the failed NMEA check reports first, then the download shows its
    // own result for having no report.
    EXPECT_EQ(boxes(run), (std::vector<std::string> { "box Achtung|No NMEA data received!",
                              "box Achtung|Error: Unspecified Error" }));
    EXPECT_EQ(eventsWithPrefix(run, "text 4040 ").back(), "text 4040 Error: Unspecified");
}

TEST_F(JobFrame, StatusRightAfterGpsStopRunsAtOnce)
{
    ASSERT_TRUE(sim.start(ports.path(), 6, { "--nmea-rate", "20" }));
    // Nothing is waited for between stopping the live view and pressing 4030, so the status job
    // must be accepted even if the view is still closing its port.
    DriverRun run = drive("press 4002\nwait 4044 COM Open ! 20000\npress 4002\npress 4030\n"
                          "wait 4033 - Points - Bytes 20000\nwait 4044 Ready 20000\nsleep 200\n");
    EXPECT_TRUE(boxes(run).empty());
    // Live view: open, "COM Open !", then the status job's own frame, each ending in "Ready".
    std::vector<std::string> states = portStates(run);
    // Entries 0 to 2 belong to the live view and 3 to 5 to the status job.
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states[3], "text 4044 Open COM ...");
    EXPECT_EQ(states[5], "text 4044 Ready");
}

TEST_F(JobFrame, ExitDuringARunningJobEndsTheProcess)
{
    ASSERT_TRUE(sim.start(ports.path(), 6, { "--silent" }));
    // Undivided time-outs: the job is still waiting for NMEA when "Exit" comes.
    DriverRun run = runDriver("press 4023\nwait 4044 COM Open ! 20000\npress 1\n", ports.path(), work.path(), 1);
    // "Exit" ends the process with 1, closing the window with 0.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.events.back(), "exit 1");
}

TEST_F(JobFrame, WindowCloseEndsWithZeroAndStartupSetsTheComBox)
{
    // The press after the close must do nothing: no port state may appear among the events.
    DriverRun run = drive("close\npress 4030\n");
    EXPECT_EQ(run.events, (std::vector<std::string> { "text 4005 6", "exit 0" }));
    EXPECT_EQ(run.exitCode, 0);
}

} // namespace
