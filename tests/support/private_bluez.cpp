#include "tests/support/private_bluez.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char PYTHON[] = "/usr/bin/python3";
const char MOCK_INTERFACE[] = "org.bluez.Mock";
constexpr int START_MS = 20000;
constexpr int CALL_MS = 30000;  // the stand-in answers at once, but may be busy starting a simulator
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Starts argv in a process group of its own, output into logPath; -1 on failure.
pid_t spawnGroup(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
    const std::string& logPath)
{
    const std::vector<std::string> environment = environmentWith(extraEnv);
    std::vector<char*> args = execList(argv), envs = execList(environment);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The test's own ignored SIGPIPE must not reach the children.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Calls the stand-in's control method; fill adds the arguments, read takes
// the answer. False (with the error in *why) when the call fails.
bool callMock(sdbus::IConnection* bus, const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill,
    const std::function<void(sdbus::MethodReply&)>& read, std::string* why)
{
    if (!bus) {
        *why = "the stand-in is not running";
        return false;
    }
    try {
        auto proxy = sdbus::createProxy(*bus, "org.bluez", "/");
        auto call = proxy->createMethodCall(MOCK_INTERFACE, method);
        fill(call);
        auto reply = proxy->callMethod(call, std::chrono::milliseconds(CALL_MS));
        if (read)
            read(reply);
        return true;
    } catch (const sdbus::Error& error) {
        *why = method + ": " + error.getName() + ": " + error.getMessage();
    }
    return false;
}

} // namespace

PrivateBluez::PrivateBluez() = default;

PrivateBluez::~PrivateBluez()
{
    control_.reset();
    stopGroup(&mock_);
    stopGroup(&daemon_);
    if (!address_.empty()) {
        if (hadAddress_)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

std::string PrivateBluez::missingTools()
{
    static const std::string missing = [] {
        if (findProgram("dbus-daemon").empty())
            return std::string("dbus-daemon is not installed (Debian package dbus-daemon)");
        if (access(PYTHON, X_OK) != 0)
            return std::string(PYTHON) + " is missing";
        TempDir dir;
        pid_t probe = spawnGroup({ PYTHON, "-c", "import dbus, dbusmock" }, {}, dir.file("probe.log"));
        int status = 0;
        if (probe < 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::string("python3-dbusmock or python3-dbus is not installed");
        return std::string();
    }();
    return missing;
}

bool PrivateBluez::start(bool bluez)
{
    const std::string socketPath = dir_.file("bus");
    writeFile(dir_.file("bus.conf"),
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" + socketPath + "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n");
    daemon_ = spawnGroup({ findProgram("dbus-daemon"), "--config-file=" + dir_.file("bus.conf"), "--nofork",
                             "--nopidfile" }, {}, dir_.file("bus.log"));
    if (daemon_ < 0) {
        why_ = "dbus-daemon did not start";
        return false;
    }
    address_ = "unix:path=" + socketPath;
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    hadAddress_ = old != nullptr;
    oldAddress_ = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(START_MS);
    while (!control_) {
        if (access(socketPath.c_str(), F_OK) == 0) {
            try {
                control_ = sdbus::createSessionBusConnectionWithAddress(address_);
            } catch (const sdbus::Error&) {
            }
        }
        if (control_)
            break;
        if (exited(daemon_)) {
            daemon_ = -1;
            why_ = "dbus-daemon stopped: " + readFile(dir_.file("bus.log"));
            return false;
        }
        if (Clock::now() > deadline) {
            why_ = "the private bus did not come up";
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    if (!bluez)
        return true;

    mock_ = spawnGroup({ PYTHON, "-m", "dbusmock", "--template", sourceDir() + "/tests/support/bluez_logger_mock.py",
                           "-l", dir_.file("mock-calls.log") },
        { "DBUS_SYSTEM_BUS_ADDRESS=" + address_, "PYTHONDONTWRITEBYTECODE=1" }, dir_.file("mock.log"));
    if (mock_ < 0) {
        why_ = "the BlueZ stand-in did not start";
        return false;
    }
    for (;;) {
        bool owned = false;
        try {
            auto bus = sdbus::createProxy(*control_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            auto call = bus->createMethodCall("org.freedesktop.DBus", "NameHasOwner");
            call << std::string("org.bluez");
            auto reply = bus->callMethod(call, std::chrono::milliseconds(CALL_MS));
            reply >> owned;
        } catch (const sdbus::Error& error) {
            why_ = "the private bus does not answer: " + error.getMessage();
            return false;
        }
        if (owned)
            return true;
        if (exited(mock_)) {
            mock_ = -1;
            why_ = "the BlueZ stand-in stopped: " + log();
            return false;
        }
        if (Clock::now() > deadline) {
            why_ = "the BlueZ stand-in did not come onto the bus: " + log();
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

std::string PrivateBluez::log() const
{
    return readFile(dir_.file("mock.log")) + readFile(dir_.file("mock-calls.log"));
}

void PrivateBluez::stopGroup(pid_t* group)
{
    if (*group <= 0)
        return;
    ::kill(-*group, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!exited(*group)) {
        if (Clock::now() > deadline) {
            ::kill(-*group, SIGKILL);
            waitpid(*group, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
    // Whatever the leader started (simulators) goes with it.
    ::kill(-*group, SIGKILL);
    *group = -1;
}

std::string PrivateBluez::addAdapter(const std::string& name)
{
    std::string path;
    callMock(control_.get(), "AddAdapter", [&](sdbus::MethodCall& call) { call << name << std::string("hovi-test"); },
        [&](sdbus::MethodReply& reply) { reply >> path; }, &why_);
    return path;
}

bool PrivateBluez::setAdapterPowered(const std::string& name, bool powered)
{
    return callMock(control_.get(), "SetAdapterPowered", [&](sdbus::MethodCall& call) { call << name << powered; },
        nullptr, &why_);
}

std::string PrivateBluez::addDevice(const std::string& adapter, const std::string& address, const std::string& alias,
    bool paired, bool serialPort)
{
    std::string path;
    callMock(control_.get(), "AddLoggerDevice",
        [&](sdbus::MethodCall& call) { call << adapter << address << alias << paired << serialPort; },
        [&](sdbus::MethodReply& reply) { reply >> path; }, &why_);
    return path;
}

bool PrivateBluez::markConnected(const std::string& adapter, const std::string& address)
{
    return callMock(control_.get(), "ConnectDevice", [&](sdbus::MethodCall& call) { call << adapter << address; },
        nullptr, &why_);
}

bool PrivateBluez::setConnectBehaviour(const std::string& devicePath, const std::string& behaviour)
{
    return callMock(control_.get(), "SetConnectBehaviour",
        [&](sdbus::MethodCall& call) { call << devicePath << behaviour; }, nullptr, &why_);
}

bool PrivateBluez::setLogger(const std::string& devicePath, const std::string& portPath,
    const std::vector<std::string>& simulator)
{
    return callMock(control_.get(), "SetLogger",
        [&](sdbus::MethodCall& call) { call << devicePath << portPath << simulator; }, nullptr, &why_);
}

std::string PrivateBluez::linkState(const std::string& devicePath)
{
    std::string state;
    callMock(control_.get(), "LinkState", [&](sdbus::MethodCall& call) { call << devicePath; },
        [&](sdbus::MethodReply& reply) { reply >> state; }, &why_);
    return state;
}

bool PrivateBluez::waitForLinkState(const std::string& devicePath, const std::string& state, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string now = linkState(devicePath);
        if (now == state)
            return true;
        if (now.empty() || Clock::now() > deadline) {
            why_ = "link state " + (now.empty() ? why_ : now) + ", not " + state;
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

std::string PrivateBluez::profileOwner(const std::string& uuid)
{
    std::string owner;
    callMock(control_.get(), "ProfileOwner", [&](sdbus::MethodCall& call) { call << uuid; },
        [&](sdbus::MethodReply& reply) { reply >> owner; }, &why_);
    return owner;
}

bool PrivateBluez::setUnregisterDelay(int delayMs)
{
    return callMock(control_.get(), "SetUnregisterDelay",
        [&](sdbus::MethodCall& call) { call << static_cast<uint32_t>(delayMs); }, nullptr, &why_);
}

int PrivateBluez::unansweredConnects()
{
    uint32_t count = 0;
    if (!callMock(control_.get(), "UnansweredConnects", [](sdbus::MethodCall&) {},
            [&](sdbus::MethodReply& reply) { reply >> count; }, &why_))
        return -1;
    return static_cast<int>(count);
}

bool PrivateBluez::endLink(const std::string& devicePath, const std::string& how)
{
    return callMock(control_.get(), "EndLink", [&](sdbus::MethodCall& call) { call << devicePath << how; }, nullptr,
        &why_);
}

std::string PrivateBluez::linkEndState(const std::string& devicePath)
{
    std::string state;
    callMock(control_.get(), "LinkEndState", [&](sdbus::MethodCall& call) { call << devicePath; },
        [&](sdbus::MethodReply& reply) { reply >> state; }, &why_);
    return state;
}

bool PrivateBluez::stopHearingAfter(const std::string& devicePath, const std::string& command, int nth)
{
    return callMock(control_.get(), "SetStopHearingAfter",
        [&](sdbus::MethodCall& call) { call << devicePath << command << static_cast<uint32_t>(nth); }, nullptr,
        &why_);
}

void startBluezWithLogger(PrivateBluez* bluez, const std::string& address, std::string* device)
{
    if (!PrivateBluez::missingTools().empty())
        GTEST_SKIP() << PrivateBluez::missingTools();
    ASSERT_TRUE(bluez->start()) << bluez->why();
    ASSERT_NE(bluez->addAdapter("hci0"), "") << bluez->why();
    *device = bluez->addDevice("hci0", address, "WBT-201", true, true);
    ASSERT_NE(*device, "") << bluez->why();
}
