// Which device is the logger: the choices of the device list, the candidates
// of a first contact (probed all at once, within a bound, never a held
// device, at most one probe a device), and the first contact's link.
#include "discovery/port_candidates.h"
#include "platform/monotonic_clock.h"
#include "serial/serial_port.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A /dev of plain files: the listing opens nothing, and an injected probe
// stands in for the line.
class FakeDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(byId().c_str(), 0755), 0);
    }
    std::string byId() const { return dev.file("serial/by-id"); }
    std::string device(const std::string& name)
    {
        writeFile(dev.file(name), "");
        return dev.file(name);
    }
    std::string byIdLink(const std::string& name, const std::string& target)
    {
        const std::string path = byId() + "/" + name;
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0);
        return path;
    }
    void comLink(int n, const std::string& target)
    {
        EXPECT_EQ(symlink(target.c_str(), ports.file("COM" + std::to_string(n)).c_str()), 0);
    }

    TempDir dev;
    TempDir ports;
};

// A probe that answers NMEA for the devices named and records every call.
struct RecordingProbe {
    std::map<std::string, ProbeState> answers;
    std::mutex lock;
    std::vector<std::pair<std::string, int>> calls;

    PortProbeFunction function()
    {
        return [this](const std::string& path, int listenMs) {
            std::lock_guard<std::mutex> guard(lock);
            calls.emplace_back(path, listenMs);
            auto found = answers.find(path);
            return PortProbe { found == answers.end() ? PROBE_SILENT : found->second, 0 };
        };
    }
};

// address, alias, adapter, paired, connected, serial port
const std::vector<BluetoothDevice> BLUETOOTH {
    { "00:11:22:33:44:55", "WBT201", "hci0", true, false, true },
    { "00:11:22:33:44:55", "WBT201", "hci1", true, true, true },     // a second adapter knows it too: once
    { "00:11:22:33:44:66", "", "hci0", true, false, true },          // no alias: the address alone
    { "00:11:22:33:44:77", "Headset", "hci0", true, false, false },  // no serial port
    { "00:11:22:33:44:88", "Stranger", "hci0", false, false, true }, // not paired
};

TEST_F(FakeDevices, TheListNamesEachDeviceOnceThenBluetoothThenTheComLinks)
{
    device("ttyUSB0");
    const std::string acm1 = device("ttyACM1");
    const std::string logger = byIdLink("usb-Logger-if00", "../../ttyUSB0");
    byIdLink("usb-Gone-if00", "../../ttyUSB9");  // leads nowhere
    comLink(5, logger);
    comLink(7, "bt:00:11:22:33:44:55");
    comLink(8, "../elsewhere/ttyUSB3");  // relative: from the port folder

    const std::vector<DeviceChoice> expected {
        { CHOICE_SERIAL, logger, logger },
        { CHOICE_SERIAL, acm1, acm1 },
        { CHOICE_BLUETOOTH, "bt:00:11:22:33:44:55", "WBT201 (00:11:22:33:44:55)" },
        { CHOICE_BLUETOOTH, "bt:00:11:22:33:44:66", "00:11:22:33:44:66" },
        { CHOICE_COM_LINK, logger, "COM5 -> " + logger },
        { CHOICE_COM_LINK, "bt:00:11:22:33:44:55", "COM7 -> bt:00:11:22:33:44:55" },
        { CHOICE_COM_LINK, ports.path() + "/../elsewhere/ttyUSB3", "COM8 -> " + ports.path() + "/../elsewhere/ttyUSB3" },
    };
    EXPECT_EQ(listDeviceChoices(dev.path(), ports.path(), BLUETOOTH), expected);
}

TEST_F(FakeDevices, CandidatesAreTheDevicesThatAnswerWithNmeaAndThePairedSerialBluetoothDevices)
{
    const std::string usb0 = device("ttyUSB0");
    const std::string usb1 = device("ttyUSB1");
    const std::string acm0 = device("ttyACM0");
    const std::string logger = byIdLink("usb-Logger-if00", "../../ttyUSB1");
    RecordingProbe probe;
    probe.answers = { { usb1, PROBE_NMEA }, { usb0, PROBE_NO_NMEA } };
    CandidateSearch search { dev.path(), BLUETOOTH, 250, probe.function() };
    ProbeWorkers workers;

    const std::vector<DeviceChoice> expected {
        { CHOICE_SERIAL, logger, logger },
        { CHOICE_BLUETOOTH, "bt:00:11:22:33:44:55", "WBT201 (00:11:22:33:44:55)" },
        { CHOICE_BLUETOOTH, "bt:00:11:22:33:44:66", "00:11:22:33:44:66" },
    };
    EXPECT_EQ(findLoggerCandidates(search, workers), expected);
    // Each device once, at the device itself, for the listening time asked.
    std::map<std::string, int> calls(probe.calls.begin(), probe.calls.end());
    EXPECT_EQ(probe.calls.size(), 3u);
    EXPECT_EQ(calls, (std::map<std::string, int> { { acm0, 250 }, { usb0, 250 }, { usb1, 250 } }));
}

// Silent devices cost one listening time together, not one each: every probe
// is under way before any of them ends.
TEST_F(FakeDevices, TheDevicesAreListenedToAllAtOnce)
{
    for (const char* name : { "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyACM0" })
        device(name);
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int mostAtOnce = 0;
    CandidateSearch search;
    search.devRoot = dev.path();
    search.listenMs = 5000;
    search.probe = [&](const std::string&, int) {
        std::unique_lock<std::mutex> guard(lock);
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(3), [&] { return mostAtOnce == 4; });
        --running;
        changed.notify_all();
        return PortProbe { PROBE_SILENT, 0 };
    };
    ProbeWorkers workers;
    EXPECT_TRUE(findLoggerCandidates(search, workers).empty());
    std::unique_lock<std::mutex> guard(lock);
    changed.wait_for(guard, std::chrono::seconds(5), [&] { return running == 0; });
    EXPECT_EQ(mostAtOnce, 4);
}

// A probe that stands in for an open that hangs until the test lets it go,
// and counts how often it was started.
struct HangingProbe {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false;
        int started = 0;
        int ended = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    PortProbeFunction function() const
    {
        return [gate = gate](const std::string&, int) {
            std::unique_lock<std::mutex> guard(gate->lock);
            ++gate->started;
            gate->changed.wait_for(guard, std::chrono::seconds(20), [&] { return gate->released; });
            ++gate->ended;
            gate->changed.notify_all();
            return PortProbe { PROBE_NMEA, 0 };
        };
    }
    void release() const
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->released = true;
        gate->changed.notify_all();
    }
    int started() const
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        return gate->started;
    }
};

// A device whose probe does not end (an open that hangs) is given up after
// the listening time and its grace. Searches that meet it still under way
// start no second probe of it, so pressing the button again adds no thread;
// a job waits for it to let go, within a bound; once it ended, the next
// search probes the device afresh.
TEST_F(FakeDevices, AProbeThatHangsIsGivenUpAndNeverDoubled)
{
    const std::string hanging = device("rfcomm0");
    HangingProbe probe;
    CandidateSearch search;
    search.devRoot = dev.path();
    search.listenMs = 50;
    search.probe = probe.function();
    ProbeWorkers workers;
    for (int press = 0; press < 3; ++press) {
        const int64_t start = monotonicNowMs();
        EXPECT_TRUE(findLoggerCandidates(search, workers).empty()) << "press " << press;
        EXPECT_LT(monotonicNowMs() - start, 50 + CANDIDATE_GRACE_MS + 2000) << "the search waited for the hang";
    }
    EXPECT_EQ(probe.started(), 1);
    EXPECT_EQ(probesUnderWay(workers), 1u);

    // The job's wait is bounded, and cut short when the job is stopped.
    int64_t start = monotonicNowMs();
    EXPECT_FALSE(awaitDeviceProbe(workers, hanging, deadlineAfterMs(200)));
    EXPECT_GE(monotonicNowMs() - start, 200);
    start = monotonicNowMs();
    EXPECT_FALSE(awaitDeviceProbe(workers, hanging, deadlineAfterMs(20000), [] { return false; }));
    EXPECT_LT(monotonicNowMs() - start, 2000);
    // Another device has no probe to wait for.
    EXPECT_TRUE(awaitDeviceProbe(workers, device("ttyUSB5"), deadlineAfterMs(0)));

    probe.release();
    EXPECT_TRUE(awaitDeviceProbe(workers, hanging, deadlineAfterMs(10000)));
    EXPECT_EQ(probesUnderWay(workers), 0u);
    // The hung probe's late answer belongs to no search; the next one asks again.
    ASSERT_EQ(unlink(dev.file("ttyUSB5").c_str()), 0);
    const std::vector<DeviceChoice> found = findLoggerCandidates(search, workers);
    EXPECT_EQ(probe.started(), 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].target, hanging);
}

// A probe that overruns the search while it holds the device: the job that
// follows waits for it to let go and then opens the device, never meeting
// "busy" from a probe of its own process.
TEST(JobAfterSearch, OpensTheDeviceOnceTheLateProbeLetGo)
{
    TempDir dev, scratch;
    PtyLink line;
    ASSERT_TRUE(line.open(scratch.path(), 1));
    ASSERT_EQ(symlink(line.slavePath().c_str(), dev.file("ttyUSB0").c_str()), 0);
    CandidateSearch search;
    search.devRoot = dev.path();
    search.listenMs = 50;
    auto holding = std::make_shared<std::atomic<bool>>(false);
    // Holds the line as the real probe does (opened exclusively), well past
    // the search's grace.
    search.probe = [holding](const std::string& path, int) {
        SerialPort held = openTerminalPort(path, 57600, 50);
        *holding = held.isOpen();
        sleepUntil(deadlineAfterMs(CANDIDATE_GRACE_MS + 2500));
        closePort(held);
        return PortProbe { PROBE_SILENT, 0 };
    };
    ProbeWorkers workers;
    EXPECT_TRUE(findLoggerCandidates(search, workers).empty());
    ASSERT_TRUE(waitUntil([&] { return holding->load(); }, 5000)) << "the stand-in probe could not open the line";
    {
        // What a job opening at once would meet.
        SerialPort early = openTerminalPort(dev.file("ttyUSB0"), 57600, 100);
        EXPECT_FALSE(early.isOpen());
        EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_TRUE(awaitDeviceProbe(workers, dev.file("ttyUSB0"), deadlineAfterMs(PROBE_RELEASE_WAIT_MS * 3)));
    SerialPort job = openTerminalPort(dev.file("ttyUSB0"), 57600, 100);
    EXPECT_TRUE(job.isOpen()) << strerror(errno);
}

TEST_F(FakeDevices, FirstContactLinksTheOneCandidateOnly)
{
    const std::string usb0 = device("ttyUSB0");
    const std::string usb1 = device("ttyUSB1");
    const std::string logger = byIdLink("usb-Logger-if00", "../../ttyUSB0");
    struct Case {
        const char* name;
        std::map<std::string, ProbeState> answers;
        FirstContactResult result;
        std::size_t candidates;
    } cases[] = {
        { "none", {}, CONTACT_NONE, 0 },
        { "one", { { usb0, PROBE_NMEA } }, CONTACT_LINKED, 1 },
        { "two", { { usb0, PROBE_NMEA }, { usb1, PROBE_NMEA } }, CONTACT_SEVERAL, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        RecordingProbe probe;
        probe.answers = c.answers;
        ProbeWorkers workers;
        FirstContact contact = makeFirstContact(folder.path(), 6, { dev.path(), {}, 100, probe.function() }, workers);
        EXPECT_EQ(contact.result, c.result);
        EXPECT_EQ(contact.candidates.size(), c.candidates);
        if (c.result == CONTACT_LINKED) {
            EXPECT_EQ(contact.link, LINK_CREATED);
            char target[4096] = {};
            ASSERT_GT(readlink(folder.file("COM6").c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(std::string(target), logger) << "linked by its by-id name";
        } else {
            EXPECT_TRUE(listDir(folder.path()).empty()) << "no link without exactly one candidate";
        }
    }
}

TEST_F(FakeDevices, FirstContactLeavesAnExistingComEntryAlone)
{
    device("ttyUSB0");
    // A link that leads nowhere is still the user's link.
    for (const char* target : { "/dev/null", "/nonexistent/ttyUSB7", "bt:00:11:22:33:44:55" }) {
        SCOPED_TRACE(target);
        TempDir folder;
        ASSERT_EQ(symlink(target, folder.file("COM6").c_str()), 0);
        RecordingProbe probe;
        probe.answers = { { dev.file("ttyUSB0"), PROBE_NMEA } };
        EXPECT_FALSE(comLinkMissing(folder.path(), 6));
        ProbeWorkers workers;
        FirstContact contact = makeFirstContact(folder.path(), 6, { dev.path(), {}, 100, probe.function() }, workers);
        EXPECT_EQ(contact.result, CONTACT_LINK_PRESENT);
        EXPECT_TRUE(probe.calls.empty()) << "nothing searched";
        EXPECT_EQ(listDir(folder.path()), std::vector<std::string> { "COM6" });
    }
    TempDir empty;
    EXPECT_TRUE(comLinkMissing(empty.path(), 6));
    EXPECT_TRUE(comLinkMissing(empty.file("not-made-yet"), 6));
}

// A pseudo-terminal that another program holds: the search neither probes
// nor configures it (its speed stays the holder's 9600 baud) and leaves its
// exclusive mode as the holder set it.
TEST(HeldDevice, IsNeitherProbedNorTouched)
{
    enum Hold { BY_LOCK, EXCLUSIVELY };
    for (Hold hold : { BY_LOCK, EXCLUSIVELY }) {
        SCOPED_TRACE(hold == BY_LOCK ? "flock" : "TIOCEXCL");
        TempDir dev, scratch;
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
        PtyLink line;
        ASSERT_TRUE(line.open(scratch.path(), 1));
        ASSERT_EQ(symlink(line.slavePath().c_str(), dev.file("serial/by-id/usb-Held-if00").c_str()), 0);

        int holder = open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        termios settings {};
        ASSERT_EQ(tcgetattr(holder, &settings), 0);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        ASSERT_EQ(tcsetattr(holder, TCSANOW, &settings), 0);
        if (hold == BY_LOCK)
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        else
            ASSERT_EQ(ioctl(holder, TIOCEXCL), 0);

        ProbeWorkers workers;
        EXPECT_TRUE(findLoggerCandidates({ dev.path(), {}, 100 }, workers).empty());

        termios after {};
        ASSERT_EQ(tcgetattr(holder, &after), 0);
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
        int exclusive = -1;
        ASSERT_EQ(ioctl(holder, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive != 0, hold == EXCLUSIVELY);
        if (hold == BY_LOCK) {
            int other = open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(other, 0);
            EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the holder lost its lock";
            close(other);
        }
        ioctl(holder, TIOCNXCL);
        close(holder);
    }
}

// The real probe on a line that stays silent: no candidate, within the
// listening time given.
TEST(SilentDevice, IsNoCandidate)
{
    TempDir dev, scratch;
    PtyLink line;
    ASSERT_TRUE(line.open(scratch.path(), 1));
    ASSERT_EQ(symlink(line.slavePath().c_str(), dev.file("ttyUSB0").c_str()), 0);
    ProbeWorkers workers;
    EXPECT_TRUE(findLoggerCandidates({ dev.path(), {}, 100 }, workers).empty());
    // The same line with a sentence on it is one.
    ASSERT_TRUE(line.writeAll("$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F\r\n", 1000));
    const std::vector<DeviceChoice> found = findLoggerCandidates({ dev.path(), {}, 2000 }, workers);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].target, dev.file("ttyUSB0"));
}

} // namespace
