#include "tests/support/private_notifications.h"

#include "tests/support/private_bluez.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

const char PYTHON[] = "/usr/bin/python3";
const char SERVICE[] = "org.freedesktop.Notifications";
const char OBJECT[] = "/org/freedesktop/Notifications";
const char MOCK_INTERFACE[] = "org.freedesktop.DBus.Mock";
constexpr auto START_TIME = std::chrono::seconds(20);
constexpr auto CALL_TIME = std::chrono::seconds(30);
constexpr auto STEP = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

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
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

void stopGroup(pid_t* group)
{
    if (*group <= 0)
        return;
    kill(-*group, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(*group, &status, WNOHANG) != *group) {
        if (Clock::now() > deadline) {
            kill(-*group, SIGKILL);
            waitpid(*group, &status, 0);
            break;
        }
        std::this_thread::sleep_for(STEP);
    }
    *group = -1;
}

} // namespace

PrivateNotifications::PrivateNotifications() = default;

PrivateNotifications::~PrivateNotifications()
{
    control_.reset();
    stopGroup(&mock_);
    stopGroup(&daemon_);
}

std::string PrivateNotifications::missingTools()
{
    return PrivateBluez::missingTools();
}

bool PrivateNotifications::start()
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
    daemon_ = spawnGroup({ "dbus-daemon", "--config-file=" + dir_.file("bus.conf"), "--nofork", "--nopidfile" }, {},
        dir_.file("bus.log"));
    if (daemon_ < 0) {
        why_ = "dbus-daemon did not start";
        return false;
    }
    address_ = "unix:path=" + socketPath;
    const Clock::time_point deadline = Clock::now() + START_TIME;
    while (!control_) {
        if (access(socketPath.c_str(), F_OK) == 0) {
            try {
                control_ = sdbus::createSessionBusConnectionWithAddress(address_);
                break;
            } catch (const sdbus::Error&) {
            }
        }
        if (Clock::now() > deadline) {
            why_ = "the private session bus did not come up: " + readFile(dir_.file("bus.log"));
            return false;
        }
        std::this_thread::sleep_for(STEP);
    }
    mock_ = spawnGroup({ PYTHON, "-m", "dbusmock", "--template", "notification_daemon", "-p",
                           "{\"capabilities\": \"body actions\"}" },
        { addressEntry(), "PYTHONDONTWRITEBYTECODE=1" }, dir_.file("mock.log"));
    if (mock_ < 0) {
        why_ = "the notification stand-in did not start";
        return false;
    }
    for (;;) {
        bool owned = false;
        try {
            auto bus = sdbus::createProxy(*control_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(std::string(SERVICE))
                .storeResultsTo(owned);
        } catch (const sdbus::Error& error) {
            why_ = "the private session bus does not answer: " + error.getMessage();
            return false;
        }
        // The template's methods come a moment after the name.
        if (owned) {
            try {
                std::vector<std::string> capabilities;
                sdbus::createProxy(*control_, SERVICE, OBJECT)->callMethod("GetCapabilities").onInterface(SERVICE)
                    .storeResultsTo(capabilities);
                if (!capabilities.empty())
                    return true;
            } catch (const sdbus::Error&) {
            }
        }
        if (Clock::now() > deadline) {
            why_ = "the notification stand-in did not come onto the bus: " + readFile(dir_.file("mock.log"));
            return false;
        }
        std::this_thread::sleep_for(STEP);
    }
}

std::vector<ShownNotice> PrivateNotifications::notices()
{
    std::vector<ShownNotice> shown;
    using Call = sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>;
    std::vector<Call> calls;
    try {
        auto mock = sdbus::createProxy(*control_, SERVICE, OBJECT);
        mock->callMethod("GetCalls").onInterface(MOCK_INTERFACE).withTimeout(CALL_TIME).storeResultsTo(calls);
    } catch (const sdbus::Error& error) {
        ADD_FAILURE() << "GetCalls: " << error.getMessage() << "; the stand-in said: " << readFile(dir_.file("mock.log"));
        return shown;
    }
    for (const Call& call : calls) {
        const std::vector<sdbus::Variant>& args = std::get<2>(call);
        if (std::get<1>(call) != "Notify" || args.size() < 6)
            continue;
        shown.push_back({ args[3].get<std::string>(), args[4].get<std::string>(),
            args[5].get<std::vector<std::string>>() });
    }
    return shown;
}

bool PrivateNotifications::invokeAction(std::uint32_t id, const std::string& action)
{
    try {
        auto mock = sdbus::createProxy(*control_, SERVICE, OBJECT);
        std::vector<sdbus::Variant> args { sdbus::Variant(id), sdbus::Variant(action) };
        mock->callMethod("EmitSignal").onInterface(MOCK_INTERFACE).withTimeout(CALL_TIME)
            .withArguments(std::string(SERVICE), std::string("ActionInvoked"), std::string("us"), args);
        return true;
    } catch (const sdbus::Error& error) {
        why_ = "EmitSignal: " + error.getMessage();
        return false;
    }
}

void startNotifications(PrivateNotifications* notifications)
{
    if (!PrivateNotifications::missingTools().empty())
        GTEST_SKIP() << PrivateNotifications::missingTools();
    ASSERT_TRUE(notifications->start()) << notifications->why();
}
