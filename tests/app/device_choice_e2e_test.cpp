// The dialog finds the device, end to end: dialog-driver with a /dev of its
// own (HOVI_DEV_ROOT) whose serial/by-id links lead to logger-sim's
// pseudo-terminals, and an empty port folder.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDivisor = 10;

// Reads the link's own target without following it. A missing path, or one that is not a link,
// gives an empty string, so a comparison in a test fails instead of the helper.
std::string linkText(const std::string& path)
{
    char text[PATH_MAX] = {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink(path.c_str(), text, sizeof text - 1);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "";
}

// Each test gets a fresh fixture, so links, simulators and ports never carry over from one test to
// the next.
class DeviceChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdir makes one level at a time, so the parent has to come first.
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
    }

    // A simulated logger as dev/serial/by-id/<name>; its path.
    std::string plugIn(const std::string& name, const std::vector<std::string>& options = { "--nmea-rate", "10" })
    {
        sims.push_back(std::make_unique<LoggerSim>());
        // Each simulator gets a port folder of its own, because all of them start as COM1 and
        // would meet under one name in a shared folder.
        simPorts.push_back(std::make_unique<TempDir>());
        EXPECT_TRUE(sims.back()->start(simPorts.back()->path(), 1, options));
        const std::string path = dev.file("serial/by-id/" + name);
        // The by-id link takes the target of the simulator's COM1 link, so it leads straight to
        // the pseudo-terminal and not through a second COM link.
        EXPECT_EQ(symlink(linkText(simPorts.back()->file("COM1")).c_str(), path.c_str()), 0);
        return path;
    }

    // Runs one whole script and returns its events. Whatever the script should find has to be
    // plugged in or linked before the call; the folders outlive the run, so a test can read the
    // links afterwards or drive again over the same ones.
    DriverRun drive(const std::string& script)
    {
        return runDriver(script, ports.path(), work.path(), kDivisor, 60000, 0, { "HOVI_DEV_ROOT=" + dev.path() });
    }

    // Members are destroyed in reverse order: the simulators go first, then the port folders they
    // were started in, then the three shared folders.
    TempDir dev;
    TempDir ports;
    TempDir work;
    std::vector<std::unique_ptr<TempDir>> simPorts;
    std::vector<std::unique_ptr<LoggerSim>> sims;
};

// Matches the whole event line. Tests that know only its beginning, or that count events, use
// eventsWithPrefix instead.
bool hasEvent(const DriverRun& run, const std::string& event)
{
    for (const std::string& e : run.events)
        if (e == event)
            return true;
    return false;
}

// Presses the status button, then waits for control 4044 to show Ready, so the events cover the
// job up to its end. It sets no port number, and without a "set 4005" line the runs use COM6.
const std::string STATUS_JOB = "press 4030\nwait 4044 Ready 30000\n";

TEST_F(DeviceChoice, OneLoggerPresentIsLinkedAtTheFirstPressAndTheJobGoesOn)
{
    const std::string logger = plugIn("usb-Logger_A-if00");
    DriverRun run = drive(STATUS_JOB);
    EXPECT_TRUE(hasEvent(run, "text 4003 Found the logger: COM6 -> " + logger)) << run.events.size();
    EXPECT_TRUE(hasEvent(run, "text 4044 COM Open !"));
    // The last status text is the job's own result, not the link message: 19 characters are "text
    // 4003 " (10) plus "Version: " (9).
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 ").back().compare(0, 19, "text 4003 Version: "), 0);
    EXPECT_TRUE(eventsWithPrefix(run, "box ").empty());
    EXPECT_TRUE(eventsWithPrefix(run, "devices ").empty()) << "one candidate needs no list";
    // COM6 holds the by-id path itself, not the pseudo-terminal behind it.
    EXPECT_EQ(linkText(ports.file("COM6")), logger);
}

TEST_F(DeviceChoice, SeveralLoggersOpenTheListAndTheChoiceIsLinked)
{
    const std::string first = plugIn("usb-Logger_A-if00");
    const std::string second = plugIn("usb-Logger_B-if00");
    // The answer stands in the script before the press, because the list opens while the press is
    // being handled.
    DriverRun run = drive("device " + second + "\n" + STATUS_JOB);
    // Comparing the whole vector also proves that the list opened just once. Its event is the
    // question and then the candidates, separated by bars.
    EXPECT_EQ(eventsWithPrefix(run, "devices "),
        std::vector<std::string> { "devices Which one is the logger for COM6?|" + first + "|" + second });
    EXPECT_TRUE(hasEvent(run, "text 4003 COM6 -> " + second));
    EXPECT_TRUE(hasEvent(run, "text 4044 COM Open !"));
    EXPECT_EQ(linkText(ports.file("COM6")), second);
}

TEST_F(DeviceChoice, SeveralLoggersAndTheListCancelledIsAFailedOpen)
{
    plugIn("usb-Logger_A-if00");
    plugIn("usb-Logger_B-if00");
    // With no "device" line in the script the list has no answer, which counts as cancelled.
    DriverRun run = drive(STATUS_JOB);
    EXPECT_EQ(eventsWithPrefix(run, "devices ").size(), 1u);
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 ").back(), comNotLinkedEvent(6));
    EXPECT_EQ(eventsWithPrefix(run, "box "), std::vector<std::string> { "box Achtung|COM Open Failed!" });
    EXPECT_TRUE(listDir(ports.path()).empty());
}

// A device that stays silent is no candidate: the press fails as without one.
TEST_F(DeviceChoice, NoLoggerAnsweringLeavesComUnlinked)
{
    plugIn("usb-Quiet-if00", { "--silent" });
    DriverRun run = drive(STATUS_JOB);
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 ").back(), comNotLinkedEvent(6));
    EXPECT_TRUE(eventsWithPrefix(run, "devices ").empty());
    EXPECT_TRUE(listDir(ports.path()).empty());
}

// The list of the COM box: every device and COM link, the choice linked as
// COM<n> of the box, as `hovi link` makes it, and the next job reaches it.
TEST_F(DeviceChoice, TheListOfTheComBoxLinksTheChoice)
{
    // Even a silent logger is listed here, unlike at a press, where only a device that answers is
    // a candidate.
    const std::string logger = plugIn("usb-Logger_A-if00", { "--nmea-rate", "10", "--silent" });
    const std::string other = plugIn("usb-Logger_B-if00");
    // A COM link that exists already gets an entry of its own, after the devices.
    ASSERT_EQ(symlink(logger.c_str(), ports.file("COM3").c_str()), 0);
    // The first "devices" finds no answer and is cancelled; the second takes the queued one. COM8
    // is linked only after that choice, so both lists read the same and neither names COM8.
    DriverRun run = drive("set 4005 8\ndevices\ndevice " + other + "\ndevices\n" + STATUS_JOB);
    const std::string list = "devices Device for COM8|" + logger + "|" + other + "|COM3 -> " + logger;
    EXPECT_EQ(eventsWithPrefix(run, "devices "), (std::vector<std::string> { list, list }));
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 COM8 -> "), std::vector<std::string> { "text 4003 COM8 -> " + other });
    EXPECT_EQ(linkText(ports.file("COM8")), other);
    EXPECT_TRUE(hasEvent(run, "text 4044 COM Open !"));
    EXPECT_TRUE(eventsWithPrefix(run, "box ").empty());
}

TEST_F(DeviceChoice, TheListWithNothingToChooseSaysSo)
{
    // The first list runs with a readable port number and an empty /dev. The second has "x" in the
    // COM box, and the complaint is then about the number, not about missing devices.
    DriverRun run = drive("devices\nset 4005 x\ndevices\n");
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 "),
        (std::vector<std::string> { "text 4003 No devices found: plug the logger in (or pair it), then try again.",
            "text 4003 COM Port Nummer nicht lesbar!" }));
    EXPECT_TRUE(eventsWithPrefix(run, "devices ").empty());
}

TEST_F(DeviceChoice, TheListSaysWhyAChoiceCouldNotBeLinked)
{
    writeFile(dev.file("ttyUSB0"), "");  // the list opens nothing: a file stands in for the device
    // An ordinary file already has the name COM8. The choice must not replace it, so its content
    // is read back at the end.
    writeFile(ports.file("COM8"), "mine");
    DriverRun run = drive("set 4005 8\ndevice " + dev.file("ttyUSB0") + "\ndevices\n");
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 "), std::vector<std::string> { "text 4003 " + ports.file("COM8")
                                                       + " is not a link: move it away, then choose again." });
    EXPECT_EQ(readFile(ports.file("COM8")), "mine");
}

// Why the port did not open goes on after "COM Open Failed!"; the box keeps its text.
TEST_F(DeviceChoice, TheStatusLineSaysWhyThePortDidNotOpen)
{
    const std::string gone = dev.file("ttyUSB7");
    // The link exists but its target does not, so this is a missing device and not an unlinked
    // COM6.
    ASSERT_EQ(symlink(gone.c_str(), ports.file("COM6").c_str()), 0);
    DriverRun run = drive(STATUS_JOB);
    EXPECT_EQ(eventsWithPrefix(run, "text 4003 ").back(),
        "text 4003 COM Open Failed! Device not there: " + gone
            + ". Plug the logger in, or choose its device with the arrow.");
    EXPECT_EQ(eventsWithPrefix(run, "box "), std::vector<std::string> { "box Achtung|COM Open Failed!" });

    // Held by another program: this test holds the line under its lock.
    const std::string logger = plugIn("usb-Logger_A-if00");
    ASSERT_EQ(unlink(ports.file("COM6").c_str()), 0);
    ASSERT_EQ(symlink(logger.c_str(), ports.file("COM6").c_str()), 0);
    // O_CLOEXEC keeps the descriptor out of the driver process, and O_NOCTTY keeps the
    // pseudo-terminal from becoming this test's controlling terminal.
    int holder = open(logger.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    run = drive(STATUS_JOB);
    // The lock lasts as long as this descriptor is open, so it is closed only after the run has
    // ended.
    close(holder);
    const std::string status = eventsWithPrefix(run, "text 4003 ").back();
    // The first 27 characters are "text 4003 " (10) and "COM Open Failed! " (17); the reason
    // starts right behind them.
    EXPECT_EQ(status.compare(0, 27, "text 4003 COM Open Failed! "), 0) << status;
    EXPECT_EQ(status.compare(27, 10, "In use by "), 0) << status;
    // The lock is held by the test process itself, so its own pid must be the one named.
    EXPECT_NE(status.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << status;
}

} // namespace
