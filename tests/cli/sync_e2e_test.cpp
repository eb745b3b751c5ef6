// hovi sync end to end: the real hovi binary watching a device folder of the
// test's own (HOVI_DEV_ROOT) into which loggers are "plugged" as
// serial/by-id links to logger-sim's pseudo-terminals, telling a stand-in
// notification service on a private session bus.

#include "tests/cli/command_run.h"
#include "tests/cli/download_report.h"
#include "tests/cli/folder_checks.h"
#include "tests/map/raw_http.h"
#include "tests/support/private_bluez.h"
#include "tests/support/log_records.h"
#include "tests/support/private_notifications.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <map>
#include <regex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int EVENT_MS = 30000;
// Three tracks of 200 points: 9600 bytes, three blocks.
const std::vector<std::string> LOG = { "--tracks", "3", "--points-per-track", "200" };
const std::vector<std::string> GROWN_LOG = { "--tracks", "4", "--points-per-track", "200" };
// Eight blocks at the line's real pace: a download that takes a few seconds.
const std::vector<std::string> SLOW_LOG = { "--tracks", "4", "--points-per-track", "450", "--baud", "57600",
    "--nmea-rate", "10" };

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A logger-sim behind a serial/by-id link of the test's device folder.
struct PluggedLogger {
    TempDir simPorts;
    LoggerSim sim;
    std::string link;
    std::string pty;
    std::string transcript;
};

// The voluntary and involuntary context switches of a process's main thread.
long long contextSwitches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    long long total = 0;
    std::string line;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stoll(line.substr(line.find(':') + 1));
    return total;
}

std::string residentMemory(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return line.substr(6);
    return "?";
}

class SyncE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(config.file("hovi").c_str(), 0700), 0);
        settings("");
        makeOpener();
    }

    // hovi.conf: the output folder, and more lines.
    void settings(const std::string& more) { writeFile(config.file("hovi/hovi.conf"), "folder=" + out.path() + "\n" + more); }

    // Without linked, the by-id link is left to the test.
    PluggedLogger* plugIn(const std::string& name, std::vector<std::string> options, bool linked = true)
    {
        auto logger = std::make_unique<PluggedLogger>();
        logger->transcript = scratch.file(name + "-" + std::to_string(loggers.size()) + ".txt");
        options.insert(options.end(), { "--transcript", logger->transcript });
        EXPECT_TRUE(logger->sim.start(logger->simPorts.path(), 1, options));
        char pty[PATH_MAX] = {};
        EXPECT_GT(readlink(logger->simPorts.file("COM1").c_str(), pty, sizeof pty - 1), 0);
        logger->pty = pty;
        logger->link = dev.file("serial/by-id/" + name);
        if (linked) {
            EXPECT_EQ(symlink(pty, logger->link.c_str()), 0);
        }
        loggers.push_back(std::move(logger));
        return loggers.back().get();
    }

    void unplug(PluggedLogger* logger)
    {
        unlink(logger->link.c_str());
        logger->sim.stop();
    }

    // A stand-in for the desktop's opener first on the PATH: it notes the folder it was given.
    std::string opened() const { return scratch.file("opened.txt"); }
    void makeOpener()
    {
        ASSERT_EQ(mkdir(scratch.file("bin").c_str(), 0755), 0);
        writeFile(scratch.file("bin/xdg-open"), "#!/bin/sh\necho \"$1\" >> " + opened() + "\n");
        ASSERT_EQ(chmod(scratch.file("bin/xdg-open").c_str(), 0755), 0);
    }

    std::vector<std::string> env() const
    {
        const char* path = std::getenv("PATH");
        return { "HOVI_DEV_ROOT=" + dev.path(), "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=",
            "XDG_CONFIG_HOME=" + config.path(), "XDG_DATA_HOME=" + data.path(), "HOME=" + work.path(), sessionBus,
            "PATH=" + scratch.file("bin") + ":" + (path ? path : "/usr/bin:/bin"), "HOVI_MAP_IDLE_MS=2000" };
    }

    // hovi sync --json, running, its errors into a file.
    void startSync()
    {
        ASSERT_TRUE(sync.start({ "/bin/sh", "-c", "exec \"$@\" 2>>\"$0\"", errors(), binPath("hovi"), "sync", "--json" },
            env(), work.path()));
        json watching = nextEvent("watching");
        ASSERT_EQ(watching.value("folder", ""), dev.path());
    }
    std::string errors() const { return scratch.file("sync-errors.txt"); }

    // The next event of that kind; every event read is kept in events.
    json nextEvent(const std::string& kind, int timeoutMs = EVENT_MS)
    {
        const Clock::time_point start = Clock::now();
        std::string line;
        while (msSince(start) < timeoutMs && sync.readLine(&line, static_cast<int>(timeoutMs - msSince(start)))) {
            json event = json::parse(line, nullptr, false);
            EXPECT_FALSE(event.is_discarded()) << line;
            events.push_back(event);
            if (event.value("event", "") == kind)
                return event;
        }
        ADD_FAILURE() << "no " << kind << " event; errors: " << readFile(errors());
        return json::object();
    }

    // hovi sync --once with its output and errors.
    CommandRun syncOnce() { return runCommand({ binPath("hovi"), "sync", "--once", "--json" }, env(), work.path()); }

    // What `hovi download` writes of logger into a fresh folder, with an archive of its own.
    std::string downloadedBy(const PluggedLogger& logger, const std::string& name, bool perTrack = true)
    {
        std::string folder = scratch.file(name);
        std::vector<std::string> argv { binPath("hovi"), "download", "-d", folder, "-p", logger.pty };
        if (perTrack)
            argv.push_back("--per-track");
        CommandRun run = runCommand(argv, { "HOVI_PORT=" }, work.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return folder;
    }

    TempDir dev, ports, out, config, data, work, scratch;
    std::string sessionBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch.file("no-bus");
    std::vector<std::unique_ptr<PluggedLogger>> loggers;
    ChildProcess sync;
    std::vector<json> events;
};

// With a notification service on the session bus.
class SyncNotified : public SyncE2e {
protected:
    void SetUp() override
    {
        SyncE2e::SetUp();
        startNotifications(&notifications);
        sessionBus = notifications.addressEntry();
    }
    PrivateNotifications notifications;
};

TEST_F(SyncNotified, APluggedLoggerIsDownloadedOnceAndAGrownLogOnlyForItsNewBlocks)
{
    startSync();
    // Idle: nothing wakes the watching process.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long long switches = contextSwitches(sync.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(contextSwitches(sync.pid()), switches) << "sync woke up while nothing happened";
    std::printf("[ figure ] idle sync: %s resident\n", residentMemory(sync.pid()).c_str());

    // At the logger's own pace of one NMEA cycle a second.
    const Clock::time_point plugged = Clock::now();
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", LOG);
    ASSERT_TRUE(waitUntil([&] { return !transcriptBlockRequests(logger->transcript).empty(); }, EVENT_MS));
    std::printf("[ figure ] device appearing -> first block request: %lld ms\n", msSince(plugged));
    json device = nextEvent("device");
    EXPECT_EQ(device.value("state", ""), "logger");
    EXPECT_EQ(device.value("path", ""), logger->link);
    json first = nextEvent("download");
    EXPECT_EQ(first.value("result", ""), "ok");
    EXPECT_EQ(fileStates(first), std::vector<std::string>(3, "new"));
    expectSameFolders(out.path(), downloadedBy(*logger, "reference"));
    // The bubble follows the download's event.
    EXPECT_TRUE(waitUntil([&] { return !notifications.notices().empty(); }, EVENT_MS));
    std::vector<ShownNotice> shown = notifications.notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "3 new tracks, 600 points from the logger");
    EXPECT_EQ(shown[0].actions, (std::vector<std::string> { "default", "Open folder", "map", "Show on map" }));
    // A click on the bubble (the stand-in numbers them from 1) opens the folder.
    ASSERT_TRUE(notifications.invokeAction(1, "default")) << notifications.why();
    EXPECT_TRUE(waitUntil([&] { return readFile(opened()) == out.path() + "\n"; }, EVENT_MS)) << readFile(opened());
    // "Show on map" serves the log's map and opens it (the map ends by itself when not looked at).
    ASSERT_TRUE(notifications.invokeAction(1, "map")) << notifications.why();
    EXPECT_TRUE(waitUntil([&] { return readFile(opened()).find("\nhttp://127.0.0.1:") != std::string::npos; },
        EVENT_MS)) << readFile(opened());

    // Plugged in again with nothing new: two blocks, no bubble, no file touched.
    std::vector<FileStamp> before;
    for (const std::string& name : listDir(out.path()))
        before.push_back(stampOf(out.file(name)));
    unplug(logger);
    EXPECT_EQ(nextEvent("device").value("state", ""), "gone");
    const Clock::time_point again = Clock::now();
    logger = plugIn("usb-Logger_A-if00", LOG);
    json same = nextEvent("download");
    std::printf("[ figure ] nothing new: %lld ms from the device appearing to the end of the download\n",
        msSince(again));
    EXPECT_EQ(same.value("result", ""), "ok");
    EXPECT_EQ(fileStates(same), std::vector<std::string>(3, "unchanged"));
    EXPECT_EQ(transcriptBlockRequests(logger->transcript).size(), 2u);
    EXPECT_EQ(notifications.notices().size(), 1u) << "nothing new, nothing told";
    std::vector<std::string> names = listDir(out.path());
    ASSERT_EQ(names.size(), before.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        expectUntouched(before[i], out.file(names[i]));

    // The log grew by a track: the blocks the archive holds are not asked again
    // (the first one is, to know the log).
    unplug(logger);
    nextEvent("device");
    logger = plugIn("usb-Logger_A-if00", GROWN_LOG);
    json grown = nextEvent("download");
    EXPECT_EQ(grown.value("result", ""), "ok");
    EXPECT_EQ(fileStates(grown), (std::vector<std::string> { "unchanged", "unchanged", "unchanged", "new" }));
    std::vector<int> requests = transcriptBlockRequests(logger->transcript);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 4096), 0) << "the second block came from the archive";
    expectSameFolders(out.path(), downloadedBy(*logger, "grown"));
    EXPECT_TRUE(waitUntil([&] { return notifications.notices().size() >= 2; }, EVENT_MS));
    shown = notifications.notices();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].summary, "1 new track, 200 points from the logger");
    // Its "Show on map" shows the track it brought, not the three before it.
    ASSERT_TRUE(notifications.invokeAction(2, "map")) << notifications.why();
    std::string opens;
    ASSERT_TRUE(waitUntil([&] { return occurrences(opens = readFile(opened()), "http://") == 2; }, EVENT_MS)) << opens;
    std::smatch address;
    ASSERT_TRUE(std::regex_search(opens, address, std::regex("\nhttp://127\\.0\\.0\\.1:([0-9]+)(/[0-9a-f]+/)\n$")))
        << opens;
    std::string page = rawGet(std::stoi(address[1].str()), address[2].str(), "127.0.0.1:" + address[1].str()).body;
    EXPECT_EQ(occurrences(page, "\"number\":"), 1) << page.substr(0, 400);

    sync.signal(SIGTERM);
    EXPECT_EQ(sync.wait(10000), 143);
}

TEST_F(SyncNotified, AFailureIsToldOnceNotAtEveryTry)
{
    startSync();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PluggedLogger* logger = plugIn("usb-Logger_A-if00", { "--nmea-rate", "10", "--block-fault", "bad-checksum:1",
            "--block-fault", "bad-checksum:2" });
        EXPECT_EQ(nextEvent("download").value("result", ""), "bad checksum");
        EXPECT_EQ(nextEvent("failure").value("path", ""), logger->link);
        unplug(logger);
        nextEvent("device");
    }
    // A second bubble, had there been one, was asked for before the device went.
    std::vector<ShownNotice> shown = notifications.notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "The logger's tracks did not arrive");
    EXPECT_NE(shown[0].body.find("bad checksum"), std::string::npos) << shown[0].body;
    EXPECT_TRUE(shown[0].actions.empty());
}

// udev makes the by-id link a moment after the device: sync waits for it
// and names the device by it.
TEST_F(SyncE2e, ANewDeviceIsGivenTimeForItsByIdLink)
{
    startSync();
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", { "--nmea-rate", "10" }, false);
    ASSERT_EQ(symlink(logger->pty.c_str(), dev.file("ttyUSB0").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(symlink(logger->pty.c_str(), logger->link.c_str()), 0);
    json device = nextEvent("device");
    EXPECT_EQ(device.value("state", ""), "logger");
    EXPECT_EQ(device.value("path", ""), logger->link);
    EXPECT_EQ(nextEvent("download").value("result", ""), "ok");
}

TEST_F(SyncE2e, AnUnpluggedDownloadGoesOnFromTheArchiveAtTheNextAppearance)
{
    startSync();
    std::vector<std::string> cut = SLOW_LOG;
    cut.insert(cut.end(), { "--block-fault", "hangup:4" });
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", cut);
    json broken = nextEvent("download");
    EXPECT_EQ(broken.value("result", ""), "lost");
    json failure = nextEvent("failure");
    EXPECT_EQ(failure.value("path", ""), logger->link);
    unplug(logger);
    nextEvent("device");

    logger = plugIn("usb-Logger_A-if00", SLOW_LOG);
    json resumed = nextEvent("download");
    EXPECT_EQ(resumed.value("result", ""), "ok");
    std::vector<int> requests = transcriptBlockRequests(logger->transcript);
    // Stored were the first three blocks; the first and the last of them are
    // asked again to know the log.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 4096), 0) << "the second block came from the archive";
    EXPECT_EQ(requests.size(), 7u);
    expectSameFolders(out.path(), downloadedBy(*logger, "reference"));
    // Without a notification service: one line on stderr, however often there is news.
    std::string said = readFile(errors());
    std::size_t first = said.find("no desktop notification");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("no desktop notification", first + 1), std::string::npos) << said;
}

TEST_F(SyncE2e, APortAnotherHoviHoldsIsWaitedFor)
{
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", SLOW_LOG);
    // `hovi download` has the port (with an archive of its own) when sync starts.
    ChildProcess download;
    ASSERT_TRUE(download.start({ binPath("hovi"), "download", "-d", scratch.file("by-download"), "--per-track", "-p",
        logger->pty }, { "HOVI_PORT=" }, work.path()));
    ASSERT_TRUE(waitUntil([&] { return !transcriptBlockRequests(logger->transcript).empty(); }, EVENT_MS));
    startSync();
    json busy = nextEvent("device");
    EXPECT_EQ(busy.value("state", ""), "busy");
    EXPECT_EQ(busy.value("holder", "").rfind("hovi (process " + std::to_string(download.pid()) + ")", 0), 0u)
        << busy.dump();
    EXPECT_EQ(download.wait(60000), 0);
    json later = nextEvent("download");
    EXPECT_EQ(later.value("result", ""), "ok");
    expectSameFolders(out.path(), scratch.file("by-download"));
}

TEST_F(SyncE2e, DevicesThatAreNoLoggerAreLeftAlone)
{
    PluggedLogger* silent = plugIn("usb-Silent-if00", { "--silent" });
    PluggedLogger* other = plugIn("usb-Other-if00", { "--nmea-rate", "10" });
    // Another program holds this one, exclusively and under a lock.
    int held = open(other->pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    CommandRun run = syncOnce();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> seen;
    for (const std::string& line : { run.out }) {
        std::size_t start = 0;
        while (start < line.size()) {
            std::size_t end = line.find('\n', start);
            json event = json::parse(line.substr(start, end - start), nullptr, false);
            // The run ends with one line that no logger was found among them.
            if (end == std::string::npos || end + 1 == line.size()) {
                EXPECT_EQ(event.value("event", ""), "no logger") << line;
                EXPECT_EQ(event.value("folder", ""), dev.path());
                break;
            }
            EXPECT_EQ(event.value("event", ""), "device") << line;
            seen[event.value("path", "")] = event.value("state", "");
            start = end == std::string::npos ? line.size() : end + 1;
        }
    }
    EXPECT_EQ(seen, (std::map<std::string, std::string> { { silent->link, "not a logger" }, { other->link, "held" } }));
    EXPECT_TRUE(listDir(out.path()).empty());
    EXPECT_EQ(readFile(silent->transcript), "") << "nothing was sent to the silent device";
    EXPECT_EQ(readFile(other->transcript), "") << "nothing was sent to the held device";
    close(held);
}

TEST_F(SyncE2e, SigtermMidDownloadLeavesNoPartFileAndAWholeArchive)
{
    startSync();
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", SLOW_LOG);
    // The fifth block asked for: the first three are stored (the next block
    // is asked for while the last one is stored).
    ASSERT_TRUE(waitUntil([&] { return transcriptBlockRequests(logger->transcript).size() >= 5; }, EVENT_MS));
    const Clock::time_point signalled = Clock::now();
    sync.signal(SIGTERM);
    EXPECT_EQ(sync.wait(10000), 143);
    EXPECT_LT(msSince(signalled), 5000);
    for (const std::string& name : listDir(out.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    EXPECT_TRUE(transcriptHas(logger->transcript, "@AL,02,01")) << "logged out";

    // The archive holds the blocks that came: the next run asks for the first
    // and the last stored one again, to know the log, and not for the second.
    const std::size_t before = transcriptBlockRequests(logger->transcript).size();
    CommandRun again = syncOnce();
    EXPECT_EQ(again.exitCode, 0) << again.err;
    std::vector<int> requests = transcriptBlockRequests(logger->transcript);
    EXPECT_EQ(std::count(requests.begin() + static_cast<long>(before), requests.end(), 4096), 0) << again.out;
    expectSameFolders(out.path(), downloadedBy(*logger, "reference"));
}

TEST_F(SyncE2e, OnceEndsWithTheDownloadsExitCode)
{
    struct Case {
        const char* name;
        std::vector<std::string> sim;  // empty: no logger plugged in
        std::string settings;
        int exitCode;
    } cases[] = {
        { "no logger", {}, "", 0 },
        { "a logger", { "--nmea-rate", "10" }, "", 0 },
        { "blocks failing their checksum", { "--nmea-rate", "10", "--block-fault", "bad-checksum:1",
            "--block-fault", "bad-checksum:2" }, "", 1 },
        { "folder= missing", { "--nmea-rate", "10" }, "folder=/nonexistent/tracks\n", 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(config.file("hovi/hovi.conf"), c.settings.empty() ? "folder=" + out.path() + "\n" : c.settings);
        PluggedLogger* logger = c.sim.empty() ? nullptr : plugIn("usb-Logger-if00", c.sim);
        CommandRun run = syncOnce();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (logger)
            unplug(logger);
    }
    // Without --json, the look that found nothing says so in one line.
    writeFile(config.file("hovi/hovi.conf"), "folder=" + out.path() + "\n");
    CommandRun text = runCommand({ binPath("hovi"), "sync", "--once" }, env(), work.path());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "No logger found: no serial device in " + dev.path() + " answered with NMEA\n");
}

TEST_F(SyncE2e, OnceWithThePortHeldByHoviEndsBusy)
{
    PluggedLogger* logger = plugIn("usb-Logger_A-if00", SLOW_LOG);
    ChildProcess download;
    ASSERT_TRUE(download.start({ binPath("hovi"), "download", "-d", scratch.file("by-download"), "-p", logger->pty },
        { "HOVI_PORT=" }, work.path()));
    ASSERT_TRUE(waitUntil([&] { return !transcriptBlockRequests(logger->transcript).empty(); }, EVENT_MS));
    CommandRun run = syncOnce();
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_NE(run.out.find("\"state\":\"busy\""), std::string::npos) << run.out;
    EXPECT_EQ(download.wait(60000), 0);
}

// A paired Bluetooth logger, linked as COM6, reached only by connecting.
class SyncBluetooth : public SyncE2e {
protected:
    void SetUp() override
    {
        SyncE2e::SetUp();
        startBluezWithLogger(&bluez, ADDRESS, &device);
        ASSERT_EQ(symlink((std::string("bt:") + ADDRESS).c_str(), ports.file("COM6").c_str()), 0);
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", simPorts.path(), "--com", "3",
            "--transcript", transcript() };
        argv.insert(argv.end(), LOG.begin(), LOG.end());
        ASSERT_TRUE(bluez.setLogger(device, simPorts.file("COM3"), argv)) << bluez.why();
    }
    std::string transcript() const { return scratch.file("bt-transcript.txt"); }
    // The tries so far: each begins by asking BlueZ for its devices.
    std::size_t connectTries() const
    {
        std::string calls = bluez.log();
        std::size_t count = 0;
        for (std::size_t at = calls.find("GetManagedObjects"); at != std::string::npos;
             at = calls.find("GetManagedObjects", at + 1))
            ++count;
        return count;
    }

    static constexpr char ADDRESS[] = "00:0D:B5:12:34:56";
    PrivateBluez bluez;
    std::string device;
    TempDir simPorts;
};

TEST_F(SyncBluetooth, TheLoggerIsTriedAtTheIntervalAndAPageTimeOutIsQuiet)
{
    settings("sync-bluetooth=2s\n");
    startSync();
    json first = nextEvent("download");
    EXPECT_EQ(first.value("result", ""), "ok");
    EXPECT_EQ(fileStates(first), std::vector<std::string>(3, "new"));
    // The next try, an interval later, finds nothing new.
    json again = nextEvent("download");
    EXPECT_EQ(fileStates(again), std::vector<std::string>(3, "unchanged"));
    EXPECT_EQ(transcriptBlockRequests(transcript()).size(), 3u + 2u);

    // Switched off: the tries go on, one an interval, and say nothing.
    ASSERT_TRUE(bluez.setConnectBehaviour(device, "org.bluez.Error.Failed:br-connection-page-timeout"));
    const std::size_t tries = connectTries();
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return connectTries() >= tries + 2; }, EVENT_MS)) << bluez.log();
    EXPECT_GE(msSince(start), 2000) << "two tries an interval apart";
    std::string said = readFile(errors());
    EXPECT_EQ(said.find("00:0D:B5:12:34:56"), std::string::npos) << said;
    sync.signal(SIGTERM);
    EXPECT_EQ(sync.wait(10000), 143);
    std::string line;
    while (sync.readLine(&line, 1000))
        EXPECT_EQ(line.find("failure"), std::string::npos) << line << bluez.log();
}

} // namespace

namespace {

// Four tracks of 300 points a second apart: 6 March 10:00 UTC, 7 March 05:59:50
// (14:59:50 in Tokyo), 7 March 16:00 (8 March 01:00 in Tokyo), 8 March 03:00.
// Cut into UTC days, 7 March holds the second and third; in Tokyo the second
// alone, under the same name.
std::string twoZoneLog()
{
    const std::int64_t starts[] = { 1772791200, 1772863190, 1772899200, 1772938800 };
    std::vector<LogPoint> points;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 300; ++i)
            points.push_back({ static_cast<std::uint16_t>(i == 0 ? LOG_FLAG_TRACK_START : 0),
                packedLogTimeAt(starts[t] + i), 471234567 + t * 100000 + i * 90, -81234567 + i * 130, 400 });
    std::vector<unsigned char> bytes = logRecordsOf(points);
    return std::string(bytes.begin(), bytes.end());
}

int trackPointsIn(const std::string& text)
{
    int count = 0;
    for (std::size_t at = text.find("<trkpt "); at != std::string::npos; at = text.find("<trkpt ", at + 1))
        ++count;
    return count;
}

} // namespace

TEST_F(SyncNotified, DayFilesOfTwoTimeZonesInOneFolderCostNoPointAndNoFailure)
{
    writeFile(scratch.file("days.bin"), twoZoneLog());
    plugIn("usb-Logger_Z-if00", { "--log-file", scratch.file("days.bin") });
    auto inZone = [&](const char* zone) {
        std::vector<std::string> environment = env();
        environment.push_back(std::string("TZ=") + zone);
        return environment;
    };
    const std::string clash = out.file("20260307_055950D.gpx");
    const std::string beside = out.file("20260307_055950D-2.gpx");
    const struct {
        const char* zone;
        std::map<std::string, std::string> states;
        nlohmann::json nameTaken;
    } runs[] = {
        { "UTC0",
            { { out.file("20260306_100000D.gpx"), "new" }, { clash, "new" }, { out.file("20260308_030000D.gpx"), "new" } },
            json::object() },
        { "JST-9",
            { { out.file("20260306_100000D.gpx"), "unchanged" }, { beside, "new" },
                { out.file("20260307_160000D.gpx"), "new" } },
            json { { clash, beside } } },
        { "JST-9",
            { { out.file("20260306_100000D.gpx"), "unchanged" }, { beside, "unchanged" },
                { out.file("20260307_160000D.gpx"), "unchanged" } },
            json { { clash, beside } } },
    };
    std::string utcDay;
    for (const auto& run : runs) {
        SCOPED_TRACE(run.zone);
        CommandRun once = runCommand({ binPath("hovi"), "sync", "--once", "--json", "--per-day" }, inZone(run.zone),
            work.path());
        EXPECT_EQ(once.exitCode, 0) << once.out << once.err;
        json download;
        for (std::size_t at = 0, end; (end = once.out.find('\n', at)) != std::string::npos; at = end + 1) {
            json event = json::parse(once.out.substr(at, end - at), nullptr, false);
            EXPECT_NE(event.value("event", ""), "failure") << event.dump();
            if (event.value("event", "") == "download")
                download = event;
        }
        EXPECT_EQ(download.value("result", ""), "ok") << once.out;
        EXPECT_EQ(download["file_states"], json(run.states));
        EXPECT_EQ(download["name_taken"], run.nameTaken);
        int points = 0;
        for (const auto& [path, state] : run.states)
            points += trackPointsIn(readFile(path));
        EXPECT_EQ(points, 1200) << "every point of the log is in a file";
        if (utcDay.empty())
            utcDay = readFile(clash);
        EXPECT_EQ(readFile(clash), utcDay) << "the UTC day file holds other tracks and is left as it was";
    }
    for (const ShownNotice& notice : notifications.notices())
        EXPECT_EQ(notice.summary.find("did not arrive"), std::string::npos) << notice.summary;

    // hovi download in Tokyo into the same folder says what happened, and succeeds.
    std::vector<std::string> environment = inZone("JST-9");
    CommandRun download = runCommand({ binPath("hovi"), "download", "--per-day", "-d", out.path(), "-p",
                                          loggers.back()->pty },
        environment, work.path());
    EXPECT_EQ(download.exitCode, 0) << download.err;
    EXPECT_NE(download.out.find(clash + " holds other tracks: 20260307_055950D-2.gpx beside it holds these already.\n"),
        std::string::npos)
        << download.out;
    EXPECT_NE(download.out.find("Downloaded 1200 points in 4 tracks into 3 files (0 new, 0 updated, 3 unchanged)."),
        std::string::npos)
        << download.out;
}
