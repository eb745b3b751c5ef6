/*
 * Shows notices as desktop notifications over the session bus and starts a file manager or a map
 * when one is clicked. The first show() connects, subscribes to clicks and asks what the service
 * can do; later calls reuse that connection until an error drops it. A notice with buttons leaves
 * its folder and map arguments in targets under the id the service returned, and the signal
 * handler, on the bus's own thread, finds them there by that id. groupedNumber stands apart and
 * only formats numbers.
 */
#include "cli/desktop_notify.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char SERVICE[] = "org.freedesktop.Notifications";
const char OBJECT[] = "/org/freedesktop/Notifications";
const char INTERFACE[] = "org.freedesktop.Notifications";
constexpr auto CALL_TIME = std::chrono::seconds(5);

// Starts argv, its output on our stderr (sync's own output is its events);
// the child is waited for aside, so that no zombie is left and nothing here
// waits on it.
bool startAside(std::vector<std::string> argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // Holds pointers into the strings of argv, which must not change or go away before the spawn.
    // The null pointer added last ends the list.
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // A name without a slash, such as xdg-open, is searched in PATH; a path is used as it is.
    // Failure comes back as a nonzero result.
    bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    // Takes pid by value, because the detached thread outlives this call.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// Opens folder in the file manager.
void openFolder(const std::string& folder)
{
    if (!startAside({ "xdg-open", folder }))
        std::fprintf(stderr, "hovi: cannot open %s: xdg-open did not start\n", folder.c_str());
}

// hovi map LOG, by this very program: it serves the map and opens the browser.
void showOnMap(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv { "/proc/self/exe", "map" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // front() needs at least one argument; the signal handler calls this only with a list that is
    // not empty.
    if (!startAside(argv))
        std::fprintf(stderr, "hovi: cannot show %s on a map: hovi map did not start\n", arguments.front().c_str());
}

} // namespace

// The connection, its proxy (which runs the bus's event loop in a thread of
// its own, so that a click is heard while sync waits) and the folders and
// logs of the bubbles shown, by id.
struct DesktopNotifier::Bus {
    std::unique_ptr<sdbus::IProxy> proxy;
    bool actions = false;
    // Guards targets, which show() fills and the bus's thread reads.
    std::mutex lock;
    std::map<std::uint32_t, std::pair<std::string, std::vector<std::string>>> targets;  // folder, map arguments
};

DesktopNotifier::DesktopNotifier() = default;
DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::show(const DesktopNotice& notice)
{
    try {
        if (!bus_) {
            auto bus = std::make_unique<Bus>();
            bus->proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), SERVICE, OBJECT);
            // Stays valid after the move into bus_ below: the pointer's owner changes, the Bus
            // itself stays where it is.
            Bus* self = bus.get();
            bus->proxy->uponSignal("ActionInvoked").onInterface(INTERFACE).call(
                [self](std::uint32_t id, const std::string& action) {
                    std::pair<std::string, std::vector<std::string>> target;
                    {
                        // The target is copied and the lock released before a program is started,
                        // so show() never waits for a spawn. An id not recorded here is ignored.
                        std::lock_guard<std::mutex> guard(self->lock);
                        auto found = self->targets.find(id);
                        if (found == self->targets.end())
                            return;
                        target = found->second;
                    }
                    if (action == "default" && !target.first.empty())
                        openFolder(target.first);
                    else if (action == "map" && !target.second.empty())
                        showOnMap(target.second);
                });
            bus->proxy->finishRegistration();
            std::vector<std::string> capabilities;
            bus->proxy->callMethod("GetCapabilities").onInterface(INTERFACE).withTimeout(CALL_TIME)
                .storeResultsTo(capabilities);
            bus->actions = std::find(capabilities.begin(), capabilities.end(), "actions") != capabilities.end();
            // Set last: if a call above throws, bus_ stays empty and the next notice starts again
            // from the connection.
            bus_ = std::move(bus);
        }
        std::vector<std::string> actions;
        // The list is flat, each action's key followed by its label; with a folder and map
        // arguments it is default, Open folder, map, Show on map.
        if (bus_->actions && !notice.folder.empty())
            actions = { "default", "Open folder" };
        if (bus_->actions && !notice.mapArguments.empty()) {
            actions.push_back("map");
            actions.push_back("Show on map");
        }
        std::map<std::string, sdbus::Variant> hints {
            { "desktop-entry", sdbus::Variant(std::string("hovi")) },
            { "category", sdbus::Variant(std::string(notice.failure ? "transfer.error" : "transfer.complete")) },
            { "urgency", sdbus::Variant(static_cast<std::uint8_t>(notice.failure ? 2 : 1)) },
        };
        std::uint32_t id = 0;
        // The C++ types form the D-Bus signature, hence the explicit ones. Id 0 asks for a new
        // bubble instead of replacing one; -1 leaves its duration to the service.
        bus_->proxy->callMethod("Notify").onInterface(INTERFACE).withTimeout(CALL_TIME)
            .withArguments(std::string("hovi"), std::uint32_t { 0 }, std::string("hovi"), notice.summary,
                notice.body, actions, hints, std::int32_t { -1 })
            .storeResultsTo(id);
        if (!actions.empty()) {
            std::lock_guard<std::mutex> guard(bus_->lock);
            bus_->targets[id] = { notice.folder, notice.mapArguments };
        }
        return true;
    } catch (const sdbus::Error& error) {
        // A service may come later: the next notice tries again, silently.
        bus_.reset();
        if (!toldMissing_)
            std::fprintf(stderr, "hovi: no desktop notification (%s); what sync does is told here only\n",
                error.getMessage().c_str());
        toldMissing_ = true;
        return false;
    }
}

std::string groupedNumber(long long value)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // 3: 1234567 gets them at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. i > 0 keeps
        // 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}
