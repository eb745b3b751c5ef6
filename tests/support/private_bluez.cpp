/*
 * Drives a mocked BlueZ on a private bus. Once start() has brought up the bus and the mock, nearly
 * every method is one blocking D-Bus call through callMock(), which streams the arguments in and
 * the reply out. A failure leaves its reason in why_, which a later success does not clear, so
 * why() means something only right after a failure. Methods that return a string start from an
 * empty one, so a failed call yields "".
 */
#include "tests/support/private_bluez.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

const char BLUEZ[] = "org.bluez";
const char MOCK_INTERFACE[] = "org.bluez.Mock";
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

} // namespace

bool PrivateBluez::start(bool bluez)
{
    if (!bus_.start(&why_))
        return false;
    // Needs the address that bus_.start() has just set. It comes before the early return, so a
    // test that wants a bus without BlueZ also has its environment pointed there.
    bus_.exportAddress();
    if (!bluez)
        return true;
    // No extra readiness check is passed, so the mock counts as up once it owns its bus name.
    return bus_.startMock({ .name = sourceDir() + "/tests/support/bluez_logger_mock.py", .busName = BLUEZ }, nullptr,
        &why_);
}

bool PrivateBluez::callMock(const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill,
    const std::function<void(sdbus::MethodReply&)>& read)
{
    return bus_.call(BLUEZ, "/", MOCK_INTERFACE, method, fill, read, &why_);
}

std::string PrivateBluez::addAdapter(const std::string& name)
{
    std::string path;
    callMock("AddAdapter", [&](sdbus::MethodCall& call) { call << name << std::string("hovi-test"); },
        [&](sdbus::MethodReply& reply) { reply >> path; });
    return path;
}

bool PrivateBluez::setAdapterPowered(const std::string& name, bool powered)
{
    return callMock("SetAdapterPowered", [&](sdbus::MethodCall& call) { call << name << powered; }, nullptr);
}

std::string PrivateBluez::addDevice(const std::string& adapter, const std::string& address, const std::string& alias,
    bool paired, bool serialPort)
{
    std::string path;
    // The order and C++ types of the streamed values form the D-Bus signature, so they have to
    // match the parameters the mock's method declares.
    callMock("AddLoggerDevice",
        [&](sdbus::MethodCall& call) { call << adapter << address << alias << paired << serialPort; },
        [&](sdbus::MethodReply& reply) { reply >> path; });
    return path;
}

bool PrivateBluez::markConnected(const std::string& adapter, const std::string& address)
{
    return callMock("ConnectDevice", [&](sdbus::MethodCall& call) { call << adapter << address; }, nullptr);
}

bool PrivateBluez::setConnectBehaviour(const std::string& devicePath, const std::string& behaviour)
{
    return callMock("SetConnectBehaviour",
        [&](sdbus::MethodCall& call) { call << devicePath << behaviour; }, nullptr);
}

bool PrivateBluez::setLogger(const std::string& devicePath, const std::string& portPath,
    const std::vector<std::string>& simulator)
{
    // The vector travels as an array of strings; the default argument sends an empty array, not a
    // missing one.
    return callMock("SetLogger",
        [&](sdbus::MethodCall& call) { call << devicePath << portPath << simulator; }, nullptr);
}

std::string PrivateBluez::linkState(const std::string& devicePath)
{
    std::string state;
    callMock("LinkState", [&](sdbus::MethodCall& call) { call << devicePath; },
        [&](sdbus::MethodReply& reply) { reply >> state; });
    return state;
}

// Polls every 10 ms. The state is compared before the deadline is, so even a timeout of 0 gets one
// look. The deadline is not checked during a call, so a slow answer can stretch the wait beyond
// timeoutMs.
bool PrivateBluez::waitForLinkState(const std::string& devicePath, const std::string& state, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string now = linkState(devicePath);
        if (now == state)
            return true;
        // An empty state means the call failed, and waiting longer is given up at once. why_ then
        // still holds that call's error, which is worked into the new message.
        if (now.empty() || Clock::now() > deadline) {
            why_ = "link state " + (now.empty() ? why_ : now) + ", not " + state;
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

// An empty result stands both for no owner and for a failed call.
std::string PrivateBluez::profileOwner(const std::string& uuid)
{
    std::string owner;
    callMock("ProfileOwner", [&](sdbus::MethodCall& call) { call << uuid; },
        [&](sdbus::MethodReply& reply) { reply >> owner; });
    return owner;
}

bool PrivateBluez::setUnregisterDelay(int delayMs)
{
    // The cast picks the D-Bus type: an int would be sent as a signed argument, which is a
    // different signature.
    return callMock("SetUnregisterDelay",
        [&](sdbus::MethodCall& call) { call << static_cast<uint32_t>(delayMs); }, nullptr);
}

int PrivateBluez::unansweredConnects()
{
    uint32_t count = 0;
    // Unlike the string getters this tests the call's result, because 0 is a valid count and could
    // not signal failure.
    if (!callMock("UnansweredConnects", [](sdbus::MethodCall&) {},
            [&](sdbus::MethodReply& reply) { reply >> count; }))
        return -1;
    return static_cast<int>(count);
}

bool PrivateBluez::endLink(const std::string& devicePath, const std::string& how)
{
    return callMock("EndLink", [&](sdbus::MethodCall& call) { call << devicePath << how; }, nullptr);
}

std::string PrivateBluez::linkEndState(const std::string& devicePath)
{
    std::string state;
    callMock("LinkEndState", [&](sdbus::MethodCall& call) { call << devicePath; },
        [&](sdbus::MethodReply& reply) { reply >> state; });
    return state;
}

bool PrivateBluez::stopHearingAfter(const std::string& devicePath, const std::string& command, int nth)
{
    return callMock("SetStopHearingAfter",
        [&](sdbus::MethodCall& call) { call << devicePath << command << static_cast<uint32_t>(nth); }, nullptr);
}

// Skip and ASSERT return from this function only. Called from SetUp, they make gtest leave out the
// test body; called from a test body, they would let it run on with *device unset or empty.
void startBluezWithLogger(PrivateBluez* bluez, const std::string& address, std::string* device)
{
    if (!PrivateBluez::missingTools().empty())
        GTEST_SKIP() << PrivateBluez::missingTools();
    ASSERT_TRUE(bluez->start()) << bluez->why();
    ASSERT_NE(bluez->addAdapter("hci0"), "") << bluez->why();
    *device = bluez->addDevice("hci0", address, "WBT-201", true, true);
    ASSERT_NE(*device, "") << bluez->why();
}
