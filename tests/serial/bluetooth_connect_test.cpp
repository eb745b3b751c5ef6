// Connecting a logger's serial port through BlueZ, against the BlueZ stand-in:
// the socket carries logger-sim's bytes both ways, closing gives the profile
// back, and each way a connection fails has its own status.
#include "serial/bluetooth_link.h"
#include "tests/support/private_bluez.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char LOGGER[] = "00:0D:B5:12:34:56";
constexpr int CONNECT_MS = 20000;
constexpr int ARRIVAL_MS = 10000;

using Clock = std::chrono::steady_clock;

// Reads the non-blocking socket into *got until it holds wanted; false after
// timeoutMs or at the socket's end.
bool readUntil(int fd, const std::string& wanted, int timeoutMs, std::string* got)
{
    // One fixed deadline for the whole call; a time-out counted per poll would start afresh with
    // every piece that arrives.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers everything gathered so far, so text split between reads is found, such as
    // "$GPR" followed by "MC,". Text already in *got counts as well, without any reading.
    while (got->find(wanted) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { fd, POLLIN, 0 };
        // A time-out or an interrupted poll goes back to the deadline check, which alone decides
        // when to give up.
        if (poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return false;
        // A negative n, such as from EAGAIN, adds nothing and leads to another poll.
        if (n > 0)
            got->append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Whether the socket reaches its end (read gives 0 or an error) within timeoutMs.
bool endsWithin(int fd, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { fd, POLLIN, 0 };
        if (poll(&entry, 1, static_cast<int>(left)) <= 0)
            continue;
        // Bytes still waiting come before the end, so they are read and dropped.
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        // EAGAIN and EINTR only mean "not now"; any other error, such as a reset connection,
        // counts as the end.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only a part: after 100 of 256 bytes the next call starts at byte 100 with
        // 156 left. MSG_NOSIGNAL turns a closed peer into an error return, where SIGPIPE would end
        // the whole test program.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EAGAIN) {
            // The send buffer is full; wait up to a second for room and then try again, whatever
            // poll returned.
            pollfd entry { fd, POLLOUT, 0 };
            poll(&entry, 1, 1000);
            continue;
        }
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class BluetoothConnect : public ::testing::Test {
protected:
    void SetUp() override { startBluezWithLogger(&bluez, LOGGER, &logger); }

    // Each connection of the logger starts a logger-sim of its own.
    void simulateLogger(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", ports.path(), "--com", "3",
            "--transcript", ports.file("transcript") };
        argv.insert(argv.end(), options.begin(), options.end());
        // A failed ASSERT leaves only this helper; the failure is recorded, but the calling test
        // runs on.
        ASSERT_TRUE(bluez.setLogger(logger, ports.file("COM3"), argv)) << bluez.why();
    }

    PrivateBluez bluez;
    TempDir ports;
    std::string logger;
};

} // namespace

TEST_F(BluetoothConnect, SocketCarriesTheLoggersBytesBothWays)
{
    simulateLogger();
    BluetoothConnectResult result = connectBluetoothSerial(LOGGER, CONNECT_MS);
    ASSERT_EQ(result.status, BluezStatus::Ok) << bluezStatusName(result.status) << " " << result.detail << "\n"
                                              << bluez.log();
    ASSERT_TRUE(result.link);
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(result.device, (BluetoothDevice { LOGGER, "WBT-201", "hci0", true, false, true }));
    const int fd = result.link->socket();
    ASSERT_GE(fd, 0);
    // readUntil() and endsWithin() need this flag: a blocking read could outlast their deadline.
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    // A child process that inherited the descriptor would hold the link open after this side
    // closed it.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_NE(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), "");
    EXPECT_EQ(bluez.linkState(logger), "open");

    std::string got;
    // This arrives before anything is sent, so it proves the direction from the logger on its own.
    EXPECT_TRUE(readUntil(fd, "$GPRMC,", ARRIVAL_MS, &got)) << got;
    ASSERT_TRUE(sendAll(fd, "@AL\r\n"));
    // The reply may stand between other sentences, so it is searched for in the same growing
    // string.
    EXPECT_TRUE(readUntil(fd, "@AL,LoginOK", ARRIVAL_MS, &got)) << got;
    // Position 0 means that the command is the very first thing in the transcript, with no stray
    // bytes sent ahead of it.
    EXPECT_EQ(readFile(ports.file("transcript")).find("@AL"), 0u) << readFile(ports.file("transcript"));
}

TEST_F(BluetoothConnect, ByAliasAsWell)
{
    simulateLogger();
    BluetoothConnectResult result = connectBluetoothSerial("WBT-201", CONNECT_MS);
    ASSERT_EQ(result.status, BluezStatus::Ok) << result.detail;
    // The alias must have been resolved to the address of the fixture's logger.
    EXPECT_EQ(result.device.address, LOGGER);
    std::string got;
    EXPECT_TRUE(readUntil(result.link->socket(), "$GP", ARRIVAL_MS, &got)) << got;
}

TEST_F(BluetoothConnect, ClosingEndsTheLinkAndGivesTheProfileBack)
{
    simulateLogger();
    // The second round also shows that the profile can be taken again after the first close.
    for (int round = 0; round < 2; ++round) {
        BluetoothConnectResult result = connectBluetoothSerial(LOGGER, CONNECT_MS);
        ASSERT_EQ(result.status, BluezStatus::Ok) << "round " << round << ": " << result.detail;
        std::string got;
        EXPECT_TRUE(readUntil(result.link->socket(), "$GP", ARRIVAL_MS, &got)) << got;
        // The explicit close first, the destructor the second time.
        if (round == 0) {
            EXPECT_EQ(closeBluetoothLink(*result.link), BluezStatus::Ok);
            EXPECT_EQ(result.link->socket(), -1);
        } else {
            result.link.reset();
        }
        EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", ARRIVAL_MS)) << bluez.why();
        EXPECT_EQ(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), "");
    }
}

TEST_F(BluetoothConnect, LoggerHangingUpEndsTheSocket)
{
    // A pseudo-terminal takes the simulator's place here, so that the test itself decides each
    // byte and the moment of hanging up. Port number 4 gives the file COM4.
    TempDir testPorts;
    PtyLink port;
    ASSERT_TRUE(port.open(testPorts.path(), 4));
    ASSERT_TRUE(bluez.setLogger(logger, testPorts.file("COM4"))) << bluez.why();
    BluetoothConnectResult result = connectBluetoothSerial(LOGGER, CONNECT_MS);
    ASSERT_EQ(result.status, BluezStatus::Ok) << result.detail;
    const int fd = result.link->socket();

    // Every byte value passes unchanged, both ways.
    std::string all;
    // All 256 values include zero, carriage return, line feed and the flow control characters 0x11
    // and 0x13, which a terminal not in raw mode would change or swallow.
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    ASSERT_TRUE(port.writeAll(all, 5000));
    std::string got;
    EXPECT_TRUE(readUntil(fd, all, ARRIVAL_MS, &got));
    // readUntil() only shows that the bytes are in there; equality also rules out extra ones
    // around them.
    EXPECT_EQ(got, all);
    ASSERT_TRUE(sendAll(fd, all));
    std::string back;
    // The work is done in the condition: readSome() adds to back until all 256 bytes are there or
    // it fails.
    while (back.size() < all.size() && port.readSome(&back, ARRIVAL_MS)) {
    }
    EXPECT_EQ(back, all);

    port.hangUp();
    EXPECT_TRUE(endsWithin(fd, ARRIVAL_MS));
    EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-logger", ARRIVAL_MS)) << bluez.why();
}

TEST_F(BluetoothConnect, NoAnswerWithinTheTimeOut)
{
    ASSERT_TRUE(bluez.setConnectBehaviour(logger, "silent")) << bluez.why();
    const Clock::time_point start = Clock::now();
    BluetoothConnectResult result = connectBluetoothSerial(LOGGER, 300);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(result.status, BluezStatus::OutOfRange) << result.detail;
    EXPECT_FALSE(result.link);
    // Far above the 300 ms asked for, to allow for a slow machine, yet well below CONNECT_MS.
    EXPECT_LT(took, 5000);
    // The profile must be given back even though the connection attempt was never answered.
    EXPECT_EQ(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), "");
}

TEST_F(BluetoothConnect, EachFailureHasItsStatus)
{
    // Each added device has one thing wrong: this one is not paired, the phone has no serial port,
    // and the twins share an alias.
    ASSERT_NE(bluez.addDevice("hci0", "00:0D:B5:00:00:01", "Unpaired", false, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "11:22:33:44:55:66", "Phone", true, false), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "22:00:00:00:00:01", "Twin", true, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "22:00:00:00:00:02", "Twin", true, true), "") << bluez.why();
    simulateLogger();

    struct Case {
        const char* what;
        const char* device;
        // Either "ok" or an error's name and message joined by a colon. In the result's detail the
        // two are joined by a colon and a space.
        const char* behaviour;  // the logger's ConnectProfile
        BluezStatus status;
        const char* inDetail;
    };
    // The first five cases keep "ok", so their failure must come from the choice of device. Among
    // the others the error name alone is not enough: org.bluez.Error.Failed becomes OutOfRange,
    // Refused or Failed depending on its message.
    const Case cases[] = {
        { "unknown address", "99:99:99:99:99:99", "ok", BluezStatus::UnknownDevice, "99:99:99:99:99:99" },
        { "unknown alias", "Nobody", "ok", BluezStatus::UnknownDevice, "Nobody" },
        { "ambiguous alias", "Twin", "ok", BluezStatus::AmbiguousAlias, "Twin" },
        { "not paired", "00:0D:B5:00:00:01", "ok", BluezStatus::NotPaired, "not paired" },
        { "no serial port", "Phone", "ok", BluezStatus::NoSerialPort, "11:22:33:44:55:66" },
        { "page time-out", LOGGER, "org.bluez.Error.Failed:br-connection-page-timeout", BluezStatus::OutOfRange,
            "br-connection-page-timeout" },
        { "refused", LOGGER, "org.bluez.Error.Failed:br-connection-refused", BluezStatus::Refused,
            "br-connection-refused" },
        { "adapter not ready", LOGGER, "org.bluez.Error.NotReady:br-connection-adapter-not-powered",
            BluezStatus::AdapterOff, "NotReady" },
        { "profile unavailable", LOGGER, "org.bluez.Error.NotAvailable:br-connection-profile-unavailable",
            BluezStatus::NoSerialPort, "profile-unavailable" },
        { "SDP failed", LOGGER, "org.bluez.Error.Failed:br-connection-sdp-search", BluezStatus::Failed,
            "org.bluez.Error.Failed: br-connection-sdp-search" },
    };
    for (const Case& c : cases) {
        // The setting stays with the logger until changed, so every case sets its own.
        ASSERT_TRUE(bluez.setConnectBehaviour(logger, c.behaviour)) << bluez.why();
        BluetoothConnectResult result = connectBluetoothSerial(c.device, CONNECT_MS);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << bluezStatusName(result.status) << " " << result.detail;
        EXPECT_NE(result.detail.find(c.inDetail), std::string::npos) << c.what << ": " << result.detail;
        EXPECT_FALSE(result.link) << c.what;
        // Nothing is left registered, nor was a link made.
        EXPECT_EQ(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), "") << c.what;
        EXPECT_EQ(bluez.linkState(logger), "none") << c.what;
    }

    // Takes back the last case's error, so that the adapter without power is the only reason left
    // to fail.
    ASSERT_TRUE(bluez.setConnectBehaviour(logger, "ok")) << bluez.why();
    ASSERT_TRUE(bluez.setAdapterPowered("hci0", false)) << bluez.why();
    BluetoothConnectResult off = connectBluetoothSerial(LOGGER, CONNECT_MS);
    EXPECT_EQ(off.status, BluezStatus::AdapterOff) << off.detail;
    // The device is reported even when the connection fails, since it was found before the adapter
    // stopped the attempt.
    EXPECT_EQ(off.device.address, LOGGER);
    EXPECT_EQ(bluez.linkState(logger), "none");
}

TEST_F(BluetoothConnect, AnotherProgramHoldsTheProfile)
{
    simulateLogger();
    std::unique_ptr<sdbus::IConnection> other = sdbus::createSessionBusConnectionWithAddress(bluez.address());
    {
        // A message must go before its connection does.
        auto manager = sdbus::createProxy(*other, "org.bluez", "/org/bluez");
        auto call = manager->createMethodCall("org.bluez.ProfileManager1", "RegisterProfile");
        // The role is wrapped in a std::string so that the Variant holds a D-Bus string.
        call << sdbus::ObjectPath("/other/serial") << std::string(BLUETOOTH_SERIAL_PORT_UUID)
             << std::map<std::string, sdbus::Variant> { { "Role", sdbus::Variant(std::string("client")) } };
        // Waits for the reply, so the profile is taken before the connection below is tried.
        manager->callMethod(call);
    }
    // Kept in a string, because the connection is closed later in the test.
    const std::string holder = other->getUniqueName();

    BluetoothConnectResult result = connectBluetoothSerial(LOGGER, CONNECT_MS);
    EXPECT_EQ(result.status, BluezStatus::ProfileTaken) << result.detail;
    EXPECT_NE(result.detail.find("UUID already registered"), std::string::npos) << result.detail;
    EXPECT_FALSE(result.link);
    // The failed attempt must not remove a registration that belongs to someone else.
    EXPECT_EQ(bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID), holder);

    // Once the other program is gone the profile is free again.
    other.reset();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ARRIVAL_MS);
    // The bus reports the departure a little later, so the owner is asked every 10 ms until it is
    // gone or the time is up.
    while (bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID) != "" && Clock::now() < deadline)
        usleep(10000);
    result = connectBluetoothSerial(LOGGER, CONNECT_MS);
    EXPECT_EQ(result.status, BluezStatus::Ok) << result.detail;
}

TEST(BluetoothConnectWithoutBluez, NotRunning)
{
    if (!PrivateBluez::missingTools().empty())
        GTEST_SKIP() << PrivateBluez::missingTools();
    PrivateBluez bus;
    // With false the bus runs but nothing on it answers as BlueZ, which must be told apart from an
    // unknown device.
    ASSERT_TRUE(bus.start(false)) << bus.why();
    BluetoothConnectResult result = connectBluetoothSerial(LOGGER, CONNECT_MS);
    EXPECT_EQ(result.status, BluezStatus::NotRunning) << result.detail;
    EXPECT_FALSE(result.link);
}
