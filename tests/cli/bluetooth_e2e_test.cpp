// The command line over Bluetooth, end to end: the real hovi binary, a
// private bus with the BlueZ stand-in, and logger-sim behind the link it
// hands over. Whatever works over a cable works the same over the socket.

#include "serial/bluetooth_devices.h"
#include "tests/cli/command_run.h"
#include "tests/cli/folder_checks.h"
#include "tests/support/private_bluez.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::system_clock;

const char LOGGER[] = "00:0D:B5:12:34:56";
const std::string BT_LOGGER = std::string("bt:") + LOGGER;
const char UNPAIRED[] = "00:0D:B5:00:00:01";
const char PHONE[] = "11:22:33:44:55:66";
constexpr int BLOCK = 4096;
constexpr int CONNECT_MS = 20000;
// Eight blocks: seven full ones and 128 bytes.
const std::vector<std::string> LOG = { "--tracks", "4", "--points-per-track", "450" };

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

class BluetoothCli : public ::testing::Test {
protected:
    void SetUp() override { startBluezWithLogger(&bluez, LOGGER, &logger); }

    std::string transcript() const { return data.file("transcript.txt"); }

    // Each connection of the logger starts a logger-sim of its own with options.
    void simulateLogger(std::vector<std::string> options)
    {
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", simPorts.path(), "--com", "3",
            "--transcript", transcript() };
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_TRUE(bluez.setLogger(logger, simPorts.file("COM3"), argv)) << bluez.why();
    }

    // hovi with the test's port folder, no $HOVI_PORT, a /dev of its own and
    // the archive below home (or the fixture's).
    CommandRun hovi(const std::vector<std::string>& args, const std::string& home = "")
    {
        std::vector<std::string> argv { binPath("hovi") };
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv,
            { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "HOVI_DEV_ROOT=" + dev.path(),
                "XDG_DATA_HOME=" + (home.empty() ? dataHome.path() : home) },
            work.path());
    }

    // The block addresses the simulators were asked for since the transcript was removed.
    std::vector<int> blockRequests() const { return transcriptBlockRequests(transcript()); }

    // The files and --json report of a download of a logger-sim with options
    // over a cable (a pseudo-terminal linked as COM6), into a fresh folder
    // with an archive of its own.
    CommandRun cableDownload(const std::vector<std::string>& options, const std::vector<std::string>& extra,
        const std::string& folder)
    {
        TempDir cablePorts, home;
        LoggerSim cable;
        EXPECT_TRUE(cable.start(cablePorts.path(), 6, options));
        std::vector<std::string> argv { binPath("hovi"), "download", "--json", "-d", folder, "-p",
            cablePorts.file("COM6") };
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runCommand(argv, { "HOVI_PORT=", "XDG_DATA_HOME=" + home.path() }, work.path());
    }

    // After a download broken in its sixth block: the next one over a fresh
    // link fetches the block at readStart and the archive's last block 4 (its
    // checks), then only the rest, 5 to 7; its files are a cable download's.
    void expectTheNextDownloadResumes(const std::string& folder)
    {
        std::remove(transcript().c_str());
        simulateLogger(LOG);
        CommandRun resumed = hovi({ "download", "--json", "-d", folder, "-p", BT_LOGGER });
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK }));
        CommandRun overCable = cableDownload(LOG, {}, data.file("cable"));
        ASSERT_EQ(overCable.exitCode, 0) << overCable.err;
        expectSameFolders(folder, data.file("cable"));
    }

    PrivateBluez bluez;
    TempDir simPorts;  // where the stand-in's simulators put their pseudo-terminal
    TempDir ports;     // the port folder of the hovi runs
    TempDir dev;       // an empty /dev: no serial devices of the machine show
    TempDir work;
    TempDir data;
    TempDir dataHome;
    std::string logger;
};

TEST_F(BluetoothCli, PortsListsThePairedSerialDevicesOnly)
{
    ASSERT_NE(bluez.addDevice("hci0", UNPAIRED, "Unpaired logger", false, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", PHONE, "Phone", true, false), "") << bluez.why();
    ASSERT_TRUE(bluez.markConnected("hci0", LOGGER)) << bluez.why();
    ASSERT_EQ(symlink("/nowhere/ttyUSB9", ports.file("COM2").c_str()), 0);

    CommandRun text = hovi({ "ports" });
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The Bluetooth devices follow the serial ones, by address.
    const std::vector<std::string> printed = lines(text.out);
    ASSERT_EQ(printed.size(), 3u) << text.out;
    EXPECT_TRUE(contains(printed[0], "(COM2)") && contains(printed[0], "broken")) << text.out;
    EXPECT_EQ(printed[1], std::string("bt:") + UNPAIRED + "  Unpaired logger  not paired: bluetoothctl pair "
            + UNPAIRED + " (old loggers take the PIN 0000)");
    EXPECT_EQ(printed[2], BT_LOGGER + "  WBT-201  paired, connected");
    EXPECT_FALSE(contains(text.out, PHONE)) << text.out;

    CommandRun listing = hovi({ "ports", "--json" });
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    const json list = json::parse(listing.out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << listing.out;
    ASSERT_EQ(list.size(), 3u) << listing.out;
    EXPECT_EQ(list[0]["kind"], "com");
    EXPECT_EQ(list[0]["path"], ports.file("COM2"));
    EXPECT_EQ(list[0]["com"], 2);
    EXPECT_EQ(list[2], json({ { "kind", "bluetooth" }, { "path", BT_LOGGER }, { "address", LOGGER },
                           { "alias", "WBT-201" }, { "adapter", "hci0" }, { "paired", true }, { "connected", true } }));
    EXPECT_EQ(list[1]["address"], UNPAIRED);
    EXPECT_EQ(list[1]["paired"], false);

    // --probe opens no Bluetooth link: those entries say they were not probed.
    CommandRun probed = hovi({ "ports", "--probe", "--json" });
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    const json probedList = json::parse(probed.out, nullptr, false);
    ASSERT_TRUE(probedList.is_array() && probedList.size() == 3u) << probed.out;
    EXPECT_EQ(probedList[2]["state"], "not probed");
    EXPECT_EQ(bluez.linkState(logger), "none");
}

// A COM link to a Bluetooth device is not dialled by --probe either: the
// stand-in sees no connection, which a run over the same link makes.
TEST_F(BluetoothCli, ProbeNeverDialsAComLinkToBluetooth)
{
    simulateLogger(LOG);
    ASSERT_EQ(symlink(BT_LOGGER.c_str(), ports.file("COM6").c_str()), 0);

    CommandRun probed = hovi({ "ports", "--probe", "--json" });
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    const json list = json::parse(probed.out, nullptr, false);
    ASSERT_TRUE(list.is_array() && list.size() == 2u) << probed.out;
    EXPECT_EQ(list[0]["path"], ports.file("COM6"));
    EXPECT_EQ(list[0]["target"], BT_LOGGER);
    EXPECT_EQ(list[0]["state"], "not probed");
    CommandRun text = hovi({ "ports", "--probe" });
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(contains(text.out, ports.file("COM6") + "  (COM6)  -> " + BT_LOGGER + "  not probed\n")) << text.out;
    EXPECT_EQ(bluez.linkState(logger), "none") << bluez.log();

    CommandRun status = hovi({ "status", "-p", "6" });
    EXPECT_EQ(status.exitCode, 0) << status.err << bluez.log();
    EXPECT_NE(bluez.linkState(logger), "none");
}

TEST(BluetoothCliWithoutBluez, PortsHasNoBluetoothPart)
{
    if (!PrivateBluez::missingTools().empty())
        GTEST_SKIP() << PrivateBluez::missingTools();
    PrivateBluez bus;
    ASSERT_TRUE(bus.start(false)) << bus.why();
    TempDir ports, dev;
    const std::vector<std::string> env { "HOVI_PORT_DIR=" + ports.path(), "HOVI_DEV_ROOT=" + dev.path() };

    CommandRun text = runCommand({ binPath("hovi"), "ports" }, env);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(lines(text.out), (std::vector<std::string> {
        "No serial devices, COM links or Bluetooth serial devices found. Plug in the logger (USB) and link it: "
        "hovi link 6 /dev/ttyUSB0; or pair it over Bluetooth and link it: hovi link 6 bt:ADDRESS",
        "Bluetooth: not listed, the Bluetooth service (BlueZ) is not running" }));
    EXPECT_FALSE(contains(text.out, "rfcomm"));

    CommandRun listing = runCommand({ binPath("hovi"), "ports", "--json" }, env);
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_EQ(listing.out, "[]\n");
}

TEST_F(BluetoothCli, StatusOverBluetoothIsAsOverACable)
{
    simulateLogger(LOG);
    CommandRun overBluetooth = hovi({ "status", "--json", "-p", BT_LOGGER });
    ASSERT_EQ(overBluetooth.exitCode, 0) << overBluetooth.err << bluez.log();
    EXPECT_EQ(overBluetooth.err, "");

    TempDir cablePorts;
    LoggerSim cable;
    ASSERT_TRUE(cable.start(cablePorts.path(), 6, LOG));
    CommandRun overCable = runCommand({ binPath("hovi"), "status", "--json", "-p", cablePorts.file("COM6") });
    ASSERT_EQ(overCable.exitCode, 0) << overCable.err;
    EXPECT_EQ(overBluetooth.out, overCable.out);
    EXPECT_EQ(json::parse(overBluetooth.out, nullptr, false)["points"], 1800) << overBluetooth.out;
    // $HOVI_PORT names it as well; the paired logger is not taken for a first contact's candidate.
    CommandRun fromEnvironment = runCommand({ binPath("hovi"), "status", "--json" },
        { "HOVI_PORT=" + BT_LOGGER, "HOVI_PORT_DIR=" + ports.path(), "HOVI_DEV_ROOT=" + dev.path() });
    EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err;
    EXPECT_EQ(fromEnvironment.err, "");
    EXPECT_EQ(fromEnvironment.out, overBluetooth.out);
    // The link is given back at the end.
    EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", CONNECT_MS)) << bluez.why();
    EXPECT_EQ(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), "");
}

TEST_F(BluetoothCli, DownloadOverBluetoothWritesTheCablesFiles)
{
    for (bool perTrack : { false, true }) {
        SCOPED_TRACE(perTrack ? "per track" : "one file");
        std::vector<std::string> extra;
        if (perTrack)
            extra.push_back("--per-track");
        const std::string name = perTrack ? "tracks" : "one";
        simulateLogger(LOG);
        std::vector<std::string> args { "download", "--json", "-d", data.file(name + "-bt"), "-p", BT_LOGGER };
        args.insert(args.end(), extra.begin(), extra.end());
        TempDir home;
        CommandRun overBluetooth = hovi(args, home.path());
        ASSERT_EQ(overBluetooth.exitCode, 0) << overBluetooth.err << bluez.log();
        CommandRun overCable = cableDownload(LOG, extra, data.file(name + "-cable"));
        ASSERT_EQ(overCable.exitCode, 0) << overCable.err;

        expectSameFolders(data.file(name + "-bt"), data.file(name + "-cable"));
        json bluetoothReport = json::parse(overBluetooth.out, nullptr, false);
        json cableReport = json::parse(overCable.out, nullptr, false);
        ASSERT_TRUE(bluetoothReport.is_object() && cableReport.is_object()) << overBluetooth.out << overCable.out;
        EXPECT_EQ(bluetoothReport["result"], "ok");
        EXPECT_EQ(bluetoothReport["points"], cableReport["points"]);
        EXPECT_EQ(bluetoothReport["archive"], cableReport["archive"]);
    }
}

TEST_F(BluetoothCli, ALinkNamesTheLoggerForEveryLaterRun)
{
    ASSERT_NE(bluez.addDevice("hci0", "22:00:00:00:00:01", "Twin", true, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "22:00:00:00:00:02", "Twin", true, true), "") << bluez.why();
    simulateLogger(LOG);

    // An address is stored as BlueZ spells it.
    CommandRun link = hovi({ "link", "6", "bt:00:0d:b5:12:34:56" });
    ASSERT_EQ(link.exitCode, 0) << link.err;
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(ports.file("COM6").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), BT_LOGGER);
    EXPECT_EQ(link.out, "COM6 -> " + BT_LOGGER + " (in " + ports.path() + ")\n");

    CommandRun status = hovi({ "status", "--json" });
    EXPECT_EQ(status.exitCode, 0) << status.err << bluez.log();
    EXPECT_EQ(json::parse(status.out, nullptr, false)["points"], 1800) << status.out;

    CommandRun listing = hovi({ "ports" });
    EXPECT_TRUE(contains(listing.out, ports.file("COM6") + "  (COM6)  -> " + BT_LOGGER)) << listing.out;
    EXPECT_FALSE(contains(listing.out, "broken")) << listing.out;

    // A unique alias is stored as its address; an unknown or shared one is refused.
    CommandRun byAlias = hovi({ "link", "7", "bt:WBT-201" });
    EXPECT_EQ(byAlias.exitCode, 0) << byAlias.err;
    std::fill(std::begin(target), std::end(target), '\0');
    ASSERT_GT(readlink(ports.file("COM7").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), BT_LOGGER);

    struct Refused {
        const char* alias;
        const char* saying;
    };
    for (const Refused& c : { Refused { "Nobody", "No Bluetooth device Nobody is known" },
             Refused { "Twin", "Several Bluetooth devices are called Twin" } }) {
        CommandRun refused = hovi({ "link", "8", std::string("bt:") + c.alias });
        EXPECT_EQ(refused.exitCode, 3) << c.alias;
        EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
        EXPECT_TRUE(contains(refused.err, c.saying)) << refused.err;
        EXPECT_EQ(access(ports.file("COM8").c_str(), F_OK), -1) << c.alias;
    }
}

// Each way BlueZ can fail gives one line on stderr that names the device,
// and exit code 3, for status and download alike.
TEST_F(BluetoothCli, EachBluezFailureIsOneLineAndExitCode3)
{
    ASSERT_NE(bluez.addDevice("hci0", UNPAIRED, "Unpaired", false, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", PHONE, "Phone", true, false), "") << bluez.why();
    simulateLogger(LOG);
    std::unique_ptr<sdbus::IConnection> other;

    struct Case {
        const char* what;
        std::string device;
        std::function<void()> arrange;
        const char* saying;
    };
    const std::vector<Case> cases = {
        { "adapter off", LOGGER, [&] { ASSERT_TRUE(bluez.setAdapterPowered("hci0", false)); },
            "Bluetooth is switched off" },
        { "unknown address", "99:99:99:99:99:99", [] {}, "bluetoothctl pair 99:99:99:99:99:99" },
        { "not paired", UNPAIRED, [] {}, "is not paired" },
        { "no serial port", PHONE, [] {}, "offers no serial port" },
        { "page time-out", LOGGER,
            [&] { ASSERT_TRUE(bluez.setConnectBehaviour(logger, "org.bluez.Error.Failed:br-connection-page-timeout")); },
            "does not answer: switch the logger on and bring it near" },
        { "profile held by another program", LOGGER,
            [&] {
                other = sdbus::createSessionBusConnectionWithAddress(bluez.address());
                auto manager = sdbus::createProxy(*other, "org.bluez", "/org/bluez");
                auto call = manager->createMethodCall("org.bluez.ProfileManager1", "RegisterProfile");
                call << sdbus::ObjectPath("/other/serial") << std::string(BLUETOOTH_SERIAL_PORT_UUID)
                     << std::map<std::string, sdbus::Variant> { { "Role", sdbus::Variant(std::string("client")) } };
                manager->callMethod(call);
            },
            "another program holds the Bluetooth serial port profile" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bluez.setAdapterPowered("hci0", true)) << bluez.why();
        ASSERT_TRUE(bluez.setConnectBehaviour(logger, "ok")) << bluez.why();
        other.reset();
        c.arrange();
        const std::vector<std::vector<std::string>> commands = { { "status" },
            { "download", "-d", data.file("files") } };
        for (std::vector<std::string> args : commands) {
            const std::string command = args.front();
            args.insert(args.end(), { "-p", "bt:" + c.device });
            CommandRun run = hovi(args);
            EXPECT_EQ(run.exitCode, 3) << command << ": " << run.err;
            EXPECT_EQ(run.out, "") << command;
            ASSERT_EQ(lines(run.err).size(), 1u) << command << ": " << run.err;
            EXPECT_EQ(run.err.rfind("hovi: cannot open bt:" + c.device + ": ", 0), 0u) << run.err;
            EXPECT_TRUE(contains(run.err, c.saying)) << run.err;
        }
        EXPECT_EQ(bluez.linkState(logger), "none");
    }
    EXPECT_TRUE(listDir(data.path()).empty()) << "no files for a failed open";
}

TEST(BluetoothCliWithoutBluez, StatusSaysBluezIsNotRunning)
{
    if (!PrivateBluez::missingTools().empty())
        GTEST_SKIP() << PrivateBluez::missingTools();
    PrivateBluez bus;
    ASSERT_TRUE(bus.start(false)) << bus.why();
    CommandRun run = runCommand({ binPath("hovi"), "status", "-p", BT_LOGGER });
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "hovi: cannot open " + BT_LOGGER + ": Cannot reach " + BT_LOGGER
            + ": the Bluetooth service (BlueZ) is not running; start it with `sudo systemctl start bluetooth` and "
              "try again\n");
}

// The socket closes in the middle of a block: the run ends at once with
// "lost", the archive keeps the blocks taken, and the next download
// (a fresh link) fetches only the rest.
TEST_F(BluetoothCli, ALinkLostMidDownloadEndsPromptlyAndTheNextResumes)
{
    const std::string folder = data.file("files");
    simulateLogger({ LOG[0], LOG[1], LOG[2], LOG[3], "--block-fault", "hangup:6" });
    CommandRun broken = hovi({ "download", "--json", "-d", folder, "-p", BT_LOGGER });
    const Clock::time_point ended = Clock::now();
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    json report = json::parse(broken.out, nullptr, false);
    EXPECT_EQ(report["result"], "lost") << broken.out;
    ASSERT_EQ(blockRequests().size(), 6u);
    // The hang-up follows the sixth request at once: the run ended soon after
    // the transcript's last line.
    struct stat written {};
    ASSERT_EQ(stat(transcript().c_str(), &written), 0);
    const Clock::time_point dropped = Clock::from_time_t(written.st_mtim.tv_sec)
        + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(written.st_mtim.tv_nsec));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - dropped).count(), 2000);

    expectTheNextDownloadResumes(folder);
}

// BlueZ asks hovi to let the link go (as `bluetoothctl disconnect` makes it
// do) while the logger is in the middle of the sixth block and then falls
// silent: the run ends at once as a lost line, not after its read time-outs,
// the archive keeps the five blocks taken, and the next download goes on.
TEST_F(BluetoothCli, ADisconnectionRequestMidDownloadEndsItAsLostAndTheNextResumes)
{
    const std::string folder = data.file("files");
    simulateLogger({ LOG[0], LOG[1], LOG[2], LOG[3], "--block-fault", "short:6" });
    std::chrono::steady_clock::time_point asked {};
    bool askedInTime = false;
    std::thread bluetoothd([&] {
        askedInTime = waitUntil([&] { return blockRequests().size() == 6u; }, 60000);
        asked = std::chrono::steady_clock::now();
        askedInTime = askedInTime && bluez.endLink(logger, "RequestDisconnection");
    });
    CommandRun broken = hovi({ "download", "--json", "-d", folder, "-p", BT_LOGGER });
    const std::chrono::steady_clock::time_point ended = std::chrono::steady_clock::now();
    bluetoothd.join();
    ASSERT_TRUE(askedInTime) << bluez.why() << broken.err;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count(), 2000)
        << "ended within 2 s of the request";
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    EXPECT_EQ(json::parse(broken.out, nullptr, false)["result"], "lost") << broken.out;
    EXPECT_EQ(blockRequests().size(), 6u) << "a line that is gone is not asked again";
    EXPECT_EQ(bluez.linkEndState(logger), "answered");
    EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", CONNECT_MS)) << bluez.why();

    expectTheNextDownloadResumes(folder);
}

// BlueZ never answers the connect of `hovi live`, which takes Ctrl-C as a
// request to stop: the connect ends at once, and the run ends as an
// interrupted one that says why, well before the hard deadline that would
// end it silently; the profile is given back.
TEST_F(BluetoothCli, AnInterruptEndsAConnectBluezNeverAnswers)
{
    ASSERT_TRUE(bluez.setConnectBehaviour(logger, "silent")) << bluez.why();
    ChildProcess run;
    // Its errors come through its output.
    ASSERT_TRUE(run.start({ "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", binPath("hovi"), "live", "-p", BT_LOGGER },
        { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=" }, work.path()));
    ASSERT_TRUE(waitUntil([&] { return bluez.unansweredConnects() == 1; }, CONNECT_MS)) << bluez.log();
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(CONNECT_MS), 130);
    std::string said, line;
    while (run.readLine(&line, 1000))
        said += line + "\n";
    EXPECT_EQ(said, "hovi: cannot open " + BT_LOGGER + ": Connecting " + BT_LOGGER
            + " was stopped before the logger answered\n");
    EXPECT_TRUE(waitUntil([&] { return bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID).empty(); }, CONNECT_MS));
    EXPECT_EQ(bluez.linkState(logger), "none");
}

// The dialog through COM6 linked to the address: "Get Log Stat" and "Get Log"
// work as over a cable; a device that is not paired fails to open with
// BlueZ's reason on the status line.
TEST_F(BluetoothCli, TheDialogReachesTheLoggerThroughItsComLink)
{
    ASSERT_NE(bluez.addDevice("hci0", UNPAIRED, "Unpaired", false, true), "") << bluez.why();
    simulateLogger(LOG);
    ASSERT_EQ(symlink(BT_LOGGER.c_str(), ports.file("COM6").c_str()), 0);
    const std::string unpaired = std::string("bt:") + UNPAIRED;
    ASSERT_EQ(symlink(unpaired.c_str(), ports.file("COM7").c_str()), 0);
    const std::vector<std::string> env { "XDG_DATA_HOME=" + dataHome.path(), "HOVI_DEV_ROOT=" + dev.path() };

    DriverRun run = runDriver("press 4030\nwait 4044 Ready 30000\npress 4023\nwait 4044 Ready 30000\n",
        ports.path(), work.path(), 1, 60000, 0, env);
    EXPECT_EQ(run.exitCode, 0);
    const std::vector<std::string> stats = eventsWithPrefix(run, "text 4033 ");
    EXPECT_EQ(std::count(stats.begin(), stats.end(), "text 4033 1800 Points 28800 Bytes"), 2) << bluez.log();
    EXPECT_EQ(eventsWithPrefix(run, "text 4040 ").back(), "text 4040 OK: 1800 Points 4 Tracks");
    EXPECT_TRUE(eventsWithPrefix(run, "box ").empty());
    CommandRun overCable = cableDownload(LOG, {}, data.file("cable"));
    ASSERT_EQ(overCable.exitCode, 0) << overCable.err;
    expectSameFolders(work.path(), data.file("cable"));

    DriverRun failed = runDriver("set 4005 7\npress 4030\nwait 4044 Ready 30000\n", ports.path(), work.path(), 1,
        60000, 0, env);
    EXPECT_EQ(eventsWithPrefix(failed, "box "), std::vector<std::string> { "box Achtung|COM Open Failed!" });
    const std::vector<std::string> status = eventsWithPrefix(failed, "text 4003 ");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "text 4003 COM Open Failed! Not paired: " + unpaired
            + ". Pair it once in the Bluetooth settings (old loggers take the PIN 0000).");
}

// The erase whose command cannot be written: the link stops hearing hovi
// once the logger has answered the last pointer query before the erase, so
// "@AL,05,06" fails at once. Each front end tells it as a command not sent
// and claims no erase; the logger never saw the erase and, asked afterwards,
// still holds its points.
TEST_F(BluetoothCli, AnEraseCommandNotWrittenIsToldSoByEachFrontEnd)
{
    const std::vector<std::string> smallLog = { "--tracks", "2", "--points-per-track", "20" };
    constexpr int SMALL_POINTS = 40;
    const std::string notSent = "the erase command could not be sent whole; the log may still be there: "
                                "check with 'hovi status' and try again";
    ASSERT_EQ(symlink(BT_LOGGER.c_str(), ports.file("COM6").c_str()), 0);
    struct Row {
        const char* what;
        int pointerQuery;  // which "@AL,05,10" of the run is the last before the erase
        std::function<void()> runAndCheck;
    };
    const Row rows[] = {
        { "hovi erase", 1,
            [&] {
                CommandRun run = hovi({ "erase", "--yes", "-p", BT_LOGGER });
                EXPECT_EQ(run.exitCode, 1) << run.err;
                EXPECT_EQ(run.err, "hovi: " + notSent + "\n");
                EXPECT_EQ(run.out, "");
            } },
        // The download's own pointer query comes first.
        { "hovi download --erase-after", 2,
            [&] {
                TempDir folder, home;
                CommandRun run = hovi({ "download", "--erase-after", "--json", "-d", folder.path(), "-p", BT_LOGGER },
                    home.path());
                EXPECT_EQ(run.exitCode, 1) << run.err;
                const json report = json::parse(run.out, nullptr, false);
                ASSERT_TRUE(report.is_object()) << run.out;
                EXPECT_EQ(report["result"], "ok");
                EXPECT_EQ(report["points"], SMALL_POINTS);
                EXPECT_EQ(report["erased"], false);
                EXPECT_EQ(report["points_after_erase"], nullptr);
                EXPECT_TRUE(contains(run.err, notSent)) << run.err;
            } },
        { "the dialog's Clear Log", 1,
            [&] {
                DriverRun run = runDriver("answer ok\npress 4034\nwait 4044 Ready 30000\n", ports.path(),
                    work.path(), 1, 60000, 0, { "XDG_DATA_HOME=" + dataHome.path(), "HOVI_DEV_ROOT=" + dev.path() });
                EXPECT_EQ(run.exitCode, 0);
                // As over a cable: the question, the open, one line saying why, and no box of its own.
                EXPECT_EQ(run.events,
                    (std::vector<std::string> { "text 4005 6", "box Are You Sure?|Clear WB-201 Log Memory?",
                        "text 4044 Open COM ...", "text 4044 COM Open !",
                        "text 4003 Clear Log failed: the erase command could not be sent", "text 4044 Ready",
                        "exit 0" }));
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::remove(transcript().c_str());
        // One logger for the row's links: what the erase did to it shows on the next.
        LoggerSim sim;
        std::vector<std::string> options = smallLog;
        options.insert(options.end(), { "--transcript", transcript() });
        ASSERT_TRUE(sim.start(simPorts.path(), 3, options));
        ASSERT_TRUE(bluez.setLogger(logger, simPorts.file("COM3"))) << bluez.why();
        ASSERT_TRUE(bluez.stopHearingAfter(logger, "@AL,05,10", row.pointerQuery)) << bluez.why();

        row.runAndCheck();
        EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", CONNECT_MS)) << bluez.why();
        // Nothing reached the logger after the reply that stopped the hearing: no erase, no logout.
        const std::vector<std::string> received = lines(readFile(transcript()));
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), "@AL,05,10");
        EXPECT_EQ(std::count(received.begin(), received.end(), "@AL,05,10"), row.pointerQuery);

        CommandRun status = hovi({ "status", "--json", "-p", BT_LOGGER });
        EXPECT_EQ(status.exitCode, 0) << status.err << bluez.log();
        EXPECT_EQ(json::parse(status.out, nullptr, false)["points"], SMALL_POINTS) << status.out;
    }
}

// "GPS Stop" while BlueZ never answers the live view's connect: the connect
// ends at once instead of after its fifteen seconds, the dialog is back at
// "Ready" with the reason on its line and no box (the stop was the user's
// own), and the profile is given back.
TEST_F(BluetoothCli, GpsStopEndsAConnectBluezNeverAnswers)
{
    ASSERT_TRUE(bluez.setConnectBehaviour(logger, "silent")) << bluez.why();
    ASSERT_EQ(symlink(BT_LOGGER.c_str(), ports.file("COM6").c_str()), 0);
    ChildProcess driver;
    ASSERT_TRUE(startDriver(&driver, ports.path(), work.path(), 1,
        { "XDG_DATA_HOME=" + dataHome.path(), "HOVI_DEV_ROOT=" + dev.path() }));
    driver.writeText("press 4002\n");
    ASSERT_TRUE(waitUntil([&] { return bluez.unansweredConnects() == 1; }, CONNECT_MS)) << bluez.log();
    const auto stopped = std::chrono::steady_clock::now();
    driver.writeText("press 4002\nwait 4044 Ready 30000\n");
    driver.closeInput();
    std::vector<std::string> events;
    std::string line;
    long long readyAfterMs = -1;
    while (driver.readLine(&line, CONNECT_MS)) {
        events.push_back(line);
        if (line == "text 4044 Ready" && readyAfterMs < 0)
            readyAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - stopped).count();
    }
    EXPECT_EQ(driver.wait(CONNECT_MS), 0);
    EXPECT_GE(readyAfterMs, 0) << "the dialog never came back to Ready";
    EXPECT_LT(readyAfterMs, 5000) << "the connect ran on after GPS Stop";
    const DriverRun run { events, 0 };
    EXPECT_TRUE(eventsWithPrefix(run, "box ").empty());
    const std::vector<std::string> status = eventsWithPrefix(run, "text 4003 ");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "text 4003 COM Open Failed! Stopped while connecting " + BT_LOGGER + ".");
    EXPECT_EQ(eventsWithPrefix(run, "text 4002 ").back(), "text 4002 GPS Start");
    EXPECT_TRUE(waitUntil([&] { return bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID).empty(); }, CONNECT_MS));
    EXPECT_EQ(bluez.linkState(logger), "none");
}

} // namespace
