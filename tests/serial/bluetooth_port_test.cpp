// A Bluetooth port over its whole life, against the BlueZ stand-in: BlueZ
// ending the link while the port waits, a BlueZ slow to give the profile back
// when the port closes, and a stop while BlueZ never answers the connect.
#include "platform/monotonic_clock.h"
#include "serial/bluetooth_devices.h"
#include "serial/bluetooth_port.h"
#include "serial/serial_port.h"
#include "tests/support/private_bluez.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const char LOGGER[] = "00:0D:B5:12:34:56";
constexpr int STAND_IN_MS = 20000;  // the stand-in's answers, on a busy machine

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class BluetoothPort : public ::testing::Test {
protected:
    void SetUp() override { startBluezWithLogger(&bluez, LOGGER, &logger); }
    void TearDown() override { cutPortWaitsAt(NO_PORT_CUT); }

    // A logger that sends nothing: the port's reads wait their whole time-out
    // unless something else ends them.
    void quietLogger()
    {
        ASSERT_TRUE(line.open(ports.path(), 4));
        ASSERT_TRUE(bluez.setLogger(logger, ports.file("COM4"))) << bluez.why();
    }

    PrivateBluez bluez;
    TempDir ports;
    PtyLink line;
    std::string logger;
};

} // namespace

// BlueZ ends the link while a read waits on a quiet line: the read ends at
// once as on a lost line, BlueZ gets its answer, and the socket stays as it
// is until the port closes it.
TEST_F(BluetoothPort, BluezEndingTheLinkIsALostLine)
{
    quietLogger();
    for (const char* how : { "RequestDisconnection", "Release" }) {
        SCOPED_TRACE(how);
        constexpr int READ_TIMEOUT_MS = 30000;
        BluezStatus status = BluezStatus::Failed;
        SerialPort port = openBluetoothPort(LOGGER, READ_TIMEOUT_MS, &status);
        ASSERT_TRUE(port.isOpen()) << bluezStatusName(status) << "\n" << bluez.log();

        ASSERT_TRUE(bluez.endLink(logger, how)) << bluez.why();
        const Clock::time_point start = Clock::now();
        unsigned char byte = 0;
        EXPECT_EQ(readBytes(port, &byte, 1), 0);
        EXPECT_LT(msSince(start), READ_TIMEOUT_MS / 3) << "the read waited on instead of ending";
        EXPECT_TRUE(portLineLost(port));
        EXPECT_TRUE(waitUntil([&] { return bluez.linkEndState(logger) == "answered"; }, STAND_IN_MS))
            << bluez.linkEndState(logger);
        // Answering took no descriptor from the port: the link is up until it closes.
        EXPECT_EQ(bluez.linkState(logger), "open");

        EXPECT_TRUE(closePort(port));
        EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", STAND_IN_MS)) << bluez.why();
        EXPECT_TRUE(waitUntil([&] { return bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID).empty(); }, STAND_IN_MS));
    }
}

// BlueZ takes five seconds to handle UnregisterProfile: closing does not wait
// for it, and the profile is free for the next connect all the same.
TEST_F(BluetoothPort, ClosingDoesNotWaitForASlowBluez)
{
    quietLogger();
    ASSERT_TRUE(bluez.setUnregisterDelay(5000)) << bluez.why();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        BluezStatus status = BluezStatus::Failed;
        SerialPort port = openBluetoothPort(LOGGER, 1000, &status);
        ASSERT_TRUE(port.isOpen()) << bluezStatusName(status) << "\n" << bluez.log();
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(closePort(port));
        EXPECT_LT(msSince(start), 3000) << "closing waited for BlueZ's answer";
        EXPECT_TRUE(bluez.waitForLinkState(logger, "closed-by-host", STAND_IN_MS)) << bluez.why();
    }
    EXPECT_TRUE(waitUntil([&] { return bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID).empty(); }, STAND_IN_MS));
}

// BlueZ never answers ConnectProfile: a stop asked for from another thread
// ends the connect at once instead of after its fifteen seconds, whether it
// is a cut of every port wait (the dialog's Exit, with the cut still a while
// off) or the opener's own check turning false (the live view's "GPS Stop").
TEST_F(BluetoothPort, AStopEndsAConnectBluezNeverAnswers)
{
    enum class Stop { CutOfThePortWaits, OwnCheck };
    for (Stop how : { Stop::CutOfThePortWaits, Stop::OwnCheck }) {
        SCOPED_TRACE(how == Stop::OwnCheck ? "its own check" : "a cut of the port waits");
        ASSERT_TRUE(bluez.setConnectBehaviour(logger, "silent")) << bluez.why();
        const int connectsBefore = bluez.unansweredConnects();
        std::atomic<bool> wanted = true;
        Clock::time_point stopped {};
        bool asked = false;
        std::thread stopper([&] {
            asked = waitUntil([&] { return bluez.unansweredConnects() == connectsBefore + 1; }, STAND_IN_MS);
            stopped = Clock::now();
            if (how == Stop::OwnCheck)
                wanted = false;
            else
                cutPortWaitsAt(deadlineAfterMs(60000));
        });
        BluezStatus status = BluezStatus::Ok;
        SerialPort port = openBluetoothPort(LOGGER, 1000, &status, [&wanted] { return wanted.load(); });
        const Clock::time_point ended = Clock::now();
        stopper.join();
        cutPortWaitsAt(NO_PORT_CUT);
        ASSERT_TRUE(asked) << "the connect never reached BlueZ: " << bluez.log();
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(status, BluezStatus::Stopped) << bluezStatusName(status);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count(), 3000);
        EXPECT_TRUE(waitUntil([&] { return bluez.profileOwner(BLUETOOTH_SERIAL_PORT_UUID).empty(); }, STAND_IN_MS));
    }
}
