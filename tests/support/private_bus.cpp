/*
 * Runs a throwaway dbus-daemon and one python3-dbusmock service as child processes and talks to
 * them over an sdbus-c++ connection. start() writes the bus configuration, spawns the daemon and
 * polls until control_ is open; startMock() polls through call(), which needs that connection, so
 * start() has to succeed first. Configuration, socket and logs share the folder dir_, and the logs
 * supply the text of failure reports. daemon_ and mock_ hold process group ids, -1 meaning nothing
 * to stop; the destructor ends both groups and puts the environment back.
 */
#include "tests/support/private_bus.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char PYTHON[] = "/usr/bin/python3";
constexpr auto START_TIME = std::chrono::seconds(20);
constexpr auto CALL_TIME = std::chrono::seconds(30);  // stand-ins answer at once, but may be busy starting a simulator
constexpr auto STOP_TIME = std::chrono::seconds(5);
constexpr auto POLL_STEP = std::chrono::milliseconds(10);

using Clock = std::chrono::steady_clock;

// Whether the daemon accepts connections on its socket yet. The socket's file
// exists a moment before it listens, and sdbus-c++ leaks the bus object of a
// connection that fails to start, so the bus is opened only after this.
bool acceptsConnections(const std::string& socketPath)
{
    // Zeroed so that the path copied below, which copy() leaves unterminated, ends in a NUL; the
    // >= check keeps room for it. With Linux's 108-byte sun_path the longest path accepted is 107
    // characters.
    sockaddr_un address {};
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, socketPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

// Tries the PATH folders in order and gives the first executable match, or "". For "/a:/b" start
// goes 0, 3, 6: the part after the last colon is still tried, since end becomes size() there, and
// 6 > 5 ends the loop.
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
    // Group 0 means a new group numbered like the child's pid; stopGroup relies on that when it
    // signals -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The test's own ignored SIGPIPE must not reach the children.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn does not search PATH, hence findProgram for the daemon, and it returns an error
    // number instead of setting errno.
    int failed = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

// A true answer also reaps the child, so it comes once: a second call finds no such child and says
// false. start() and startMock() therefore set their pid to -1 at that point, or stopGroup would
// wait out STOP_TIME for it.
bool exited(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stopGroup(pid_t* group)
{
    // Negating -1 would signal process 1, and 0 would signal the test's own group.
    if (*group <= 0)
        return;
    ::kill(-*group, SIGTERM);
    const Clock::time_point deadline = Clock::now() + STOP_TIME;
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

const char* addressVariable(BusKind kind)
{
    return kind == BusKind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}

} // namespace

PrivateBus::PrivateBus(BusKind kind)
    : kind_(kind)
{
}

PrivateBus::~PrivateBus()
{
    control_.reset();
    stopGroup(&mock_);
    stopGroup(&daemon_);
    if (exported_) {
        if (hadAddress_)
            setenv(addressVariable(kind_), oldAddress_.c_str(), 1);
        else
            unsetenv(addressVariable(kind_));
    }
}

std::string PrivateBus::missingTools()
{
    // The initialiser runs once per process, so the cost of the Python probe is paid once and
    // later calls repeat the first answer, even if PATH has changed.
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

bool PrivateBus::start(std::string* why)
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
    // --nofork keeps the daemon in the spawned process, so daemon_ stays the pid to watch and to
    // stop.
    daemon_ = spawnGroup({ findProgram("dbus-daemon"), "--config-file=" + dir_.file("bus.conf"), "--nofork",
                             "--nopidfile" }, {}, dir_.file("bus.log"));
    if (daemon_ < 0) {
        *why = "dbus-daemon did not start";
        return false;
    }
    address_ = "unix:path=" + socketPath;

    const Clock::time_point deadline = Clock::now() + START_TIME;
    for (;;) {
        if (acceptsConnections(socketPath)) {
            try {
                control_ = sdbus::createSessionBusConnectionWithAddress(address_);
                return true;
            } catch (const sdbus::Error&) {
            }
        }
        if (exited(daemon_)) {
            daemon_ = -1;
            *why = "dbus-daemon stopped: " + readFile(dir_.file("bus.log"));
            return false;
        }
        if (Clock::now() > deadline) {
            *why = "the private bus did not come up: " + readFile(dir_.file("bus.log"));
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

bool PrivateBus::startMock(const MockTemplate& mock, const std::function<bool()>& ready, std::string* why)
{
    std::vector<std::string> argv { PYTHON, "-m", "dbusmock", "--template", mock.name, "-l", dir_.file("calls.log") };
    if (!mock.parameters.empty()) {
        argv.push_back("-p");
        argv.push_back(mock.parameters);
    }
    mock_ = spawnGroup(argv, { addressEntry(), "PYTHONDONTWRITEBYTECODE=1" }, dir_.file("mock.log"));
    if (mock_ < 0) {
        *why = "the " + mock.busName + " stand-in did not start";
        return false;
    }
    const Clock::time_point deadline = Clock::now() + START_TIME;
    for (;;) {
        bool owned = false;
        if (!call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                [&](sdbus::MethodCall& call) { call << mock.busName; },
                [&](sdbus::MethodReply& reply) { reply >> owned; }, why)) {
            *why = "the private bus does not answer: " + *why;
            return false;
        }
        if (owned && (!ready || ready()))
            return true;
        if (exited(mock_)) {
            mock_ = -1;
            *why = "the " + mock.busName + " stand-in stopped: " + log();
            return false;
        }
        if (Clock::now() > deadline) {
            *why = "the " + mock.busName + " stand-in did not come onto the bus: " + log();
            return false;
        }
        std::this_thread::sleep_for(POLL_STEP);
    }
}

void PrivateBus::exportAddress()
{
    // Saved on the first call alone: a second one would otherwise record the private address as
    // the value to restore.
    if (!exported_) {
        const char* old = std::getenv(addressVariable(kind_));
        hadAddress_ = old != nullptr;
        oldAddress_ = old ? old : "";
        exported_ = true;
    }
    setenv(addressVariable(kind_), address_.c_str(), 1);
}

std::string PrivateBus::addressEntry() const
{
    return std::string(addressVariable(kind_)) + "=" + address_;
}

std::string PrivateBus::log() const
{
    return readFile(dir_.file("mock.log")) + readFile(dir_.file("calls.log"));
}

bool PrivateBus::call(const std::string& destination, const std::string& object, const std::string& interface,
    const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill,
    const std::function<void(sdbus::MethodReply&)>& read, std::string* why)
{
    if (!control_) {
        *why = "the private bus is not running";
        return false;
    }
    // An sdbus::Error from fill, from the call itself or from read ends up in the catch below,
    // which reports the method, the error's name and its message.
    try {
        auto proxy = sdbus::createProxy(*control_, destination, object);
        auto call = proxy->createMethodCall(interface, method);
        if (fill)
            fill(call);
        auto reply = proxy->callMethod(call, CALL_TIME);
        if (read)
            read(reply);
        return true;
    } catch (const sdbus::Error& error) {
        *why = method + ": " + error.getName() + ": " + error.getMessage();
    }
    return false;
}
