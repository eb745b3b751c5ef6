#include "cli/sync_command.h"

#include "cli/desktop_notify.h"
#include "cli/download_command.h"
#include "cli/interrupts.h"
#include "cli/json_output.h"
#include "cli/output_folder.h"
#include "cli/sync_settings.h"
#include "logger/archive_list.h"
#include "logger/log_archive.h"
#include "logger/logger_port.h"
#include "discovery/port_candidates.h"
#include "platform/device_watch.h"
#include "platform/home_path.h"
#include "platform/monotonic_clock.h"
#include "platform/settings_file.h"
#include "platform/utc_text.h"
#include "serial/bluetooth_port.h"
#include "serial/open_advice.h"
#include "discovery/serial_devices.h"
#include "serial/port_holders.h"
#include "serial/port_in_use.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// A fresh device gets its /dev/serial/by-id link and its group from udev
// within this; the by-id link is waited for the shorter time.
constexpr int SETTLE_MS = 2000;
constexpr int BY_ID_MS = 1000;
constexpr int SETTLE_STEP_MS = 100;
// While another hovi holds the port or the log's archive, sync looks again this often.
constexpr int RETRY_MS = 3000;

// Why a look at a device ended.
enum class Visit {
    DONE,   // downloaded, failed, or not ours: nothing more until it comes again
    RETRY,  // another hovi holds it: look again later
};

struct KnownDevice {
    std::string path;  // as listed: its by-id name where it has one
    int64_t retryAtNs = 0;  // 0: not waiting
    bool toldBusy = false;
};

struct Sync {
    explicit Sync(const SyncOptions& given) : options(given) {}

    const SyncOptions& options;
    DownloadOptions download;
    std::string portFolder;
    std::string devRoot;
    int bluetoothIntervalS = 0;
    int64_t nextBluetoothNs = 0;
    DeviceWatch watch;
    std::map<std::string, KnownDevice> devices;  // by the device each path resolves to
    DesktopNotifier notifier;
    std::string lastFailure;  // told once, until a download succeeds
    ExitCode worst = EXIT_DONE;
    bool metLogger = false;   // a logger answered and a download began
};

std::string realDevice(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool stopAsked()
{
    return interrupted();
}

// One event: a JSON object, or a line of text, on standard output.
void tell(const Sync& sync, const nlohmann::ordered_json& event, const std::string& text)
{
    if (sync.options.json)
        printJsonLine(event);
    else
        std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void tellDevice(const Sync& sync, const std::string& path, const char* state, const std::string& text,
    const std::string& holder = "")
{
    nlohmann::ordered_json event { { "event", "device" }, { "path", path }, { "state", state } };
    if (!holder.empty())
        event["holder"] = holder;
    tell(sync, event, text);
}

// A failure goes to the desktop once; the same one again (a logger that
// stopped answering, every time it is tried) is told on the journal only.
void notifyFailure(Sync* sync, const std::string& path, const std::string& what)
{
    tell(*sync, { { "event", "failure" }, { "path", path }, { "error", what } }, path + ": " + what);
    if (what == sync->lastFailure)
        return;
    sync->lastFailure = what;
    sync->notifier.show({ "The logger's tracks did not arrive", what, "", {}, true });
}

void keepWorst(Sync* sync, ExitCode code)
{
    if (code != EXIT_DONE && (sync->worst == EXIT_DONE || code > sync->worst))
        sync->worst = code;
}

struct ArchivedCount {
    int points = 0;
    int tracks = 0;
};

// The points and tracks of every archived log, before a download adds to one.
std::map<std::string, ArchivedCount> archivedCounts(const Sync& sync)
{
    std::map<std::string, ArchivedCount> counts;
    if (sync.download.noArchive || !settingsArchiveOn())
        return counts;
    for (const ArchivedLogSummary& log : listLogArchives(logArchiveFolder()))
        counts[log.name] = { log.points, log.tracks };
    return counts;
}

std::string countText(long long n, const char* one, const char* many)
{
    return groupedNumber(n) + " " + (n == 1 ? one : many);
}

// The desktop hears of a download that wrote or updated files; one that
// found nothing new is told on the journal only. What is new is what the
// log's archive gained; without one, all the download brought.
void notifyDownload(Sync* sync, const DownloadSummary& summary, const std::map<std::string, ArchivedCount>& before)
{
    const int* counts = summary.files.counts;
    if (counts[GPX_FILE_NEW] + counts[GPX_FILE_UPDATED] == 0)
        return;
    long long points = summary.points, tracks = summary.tracks;
    const std::map<std::string, ArchivedCount> after = archivedCounts(*sync);
    auto now = after.find(summary.archiveLog);
    if (now != after.end()) {
        auto earlier = before.find(summary.archiveLog);
        ArchivedCount was = earlier != before.end() ? earlier->second : ArchivedCount {};
        if (now->second.points > was.points) {
            points = now->second.points - was.points;
            tracks = std::max(0, now->second.tracks - was.tracks);
        }
    }
    std::string text = tracks > 0 ? countText(tracks, "new track, ", "new tracks, ") + countText(points, "point", "points")
                                   : countText(points, "new point", "new points");
    const std::string folder = sync->download.folder;
    // "Show on map": the tracks it just brought, from the log's archive.
    std::vector<std::string> map;
    if (!summary.archiveLog.empty()) {
        map.push_back(summary.archiveLog);
        if (summary.newTracksFromUtc)
            map.insert(map.end(), { std::string("--from"), utcMomentText(*summary.newTracksFromUtc) });
    }
    sync->notifier.show({ text + " from the logger",
        countText(counts[GPX_FILE_NEW], "file", "files") + " written, "
            + countText(counts[GPX_FILE_UPDATED], "file", "files") + " updated in " + homeShortened(folder),
        folder, map, false });
}

// What the desktop is told of a download that did not end well: the true
// cause, and what the next plug-in does about it.
std::string failureText(const Sync& sync, const DownloadSummary& summary)
{
    switch (summary.end.end) {
    case DownloadEnd::OK:
        return "the tracks arrived, but the logger was not erased; `hovi download --erase-after` says why";
    case DownloadEnd::FILE_OPEN:
    case DownloadEnd::TRACK_LEFT_OUT:
    case DownloadEnd::FILE_WRITE:
        return "the files could not be written into " + homeShortened(sync.download.folder) + ": "
            + summary.fileFailure + "; sync tries again the next time the logger is plugged in";
    default:
        return std::string("the download broke off (") + downloadEndWord(summary.end) + "); "
            + (summary.archiveKept ? "it goes on from where it stopped" : "it starts again")
            + " the next time the logger is plugged in";
    }
}

// The download on an open port; RETRY when another download holds the log's archive.
Visit downloadFrom(Sync* sync, const std::string& path, SerialPort port, const std::string& sentence)
{
    sync->metLogger = true;
    tellDevice(*sync, path, "logger", "Logger at " + path + ": downloading what is new");
    const std::map<std::string, ArchivedCount> before = archivedCounts(*sync);
    DownloadSummary summary;
    ExitCode code = downloadOnOpenPort(std::move(port), sentence, sync->download, &summary);
    if (summary.busy) {
        tellDevice(*sync, path, "busy", summary.busyText + "; sync tries again in a moment", "");
        return Visit::RETRY;
    }
    keepWorst(sync, code);
    if (summary.end.end == DownloadEnd::STOPPED)
        return Visit::DONE;
    if (summary.end.end == DownloadEnd::OK)
        notifyDownload(sync, summary, before);
    if (code == EXIT_DONE)
        sync->lastFailure.clear();
    else
        notifyFailure(sync, path, failureText(*sync, summary));
    return Visit::DONE;
}

// The holder of a port another opener holds, when it is a hovi: "hovi (process 123)".
std::string hoviHolder(const std::string& device)
{
    for (const PortHolder& holder : findPortHolders(device))
        if (holder.pid != getpid() && holder.name.rfind("hovi", 0) == 0)
            return holder.name + " (process " + std::to_string(holder.pid) + ")";
    return "";
}

// A held port: another hovi's is waited for, another program's left alone.
Visit heldPort(Sync* sync, const std::string& path, const std::string& device, KnownDevice* known)
{
    std::string hovi = hoviHolder(device);
    if (!hovi.empty()) {
        if (!known || !known->toldBusy)
            tellDevice(*sync, path, "busy", path + ": in use by " + hovi + "; sync waits for it", hovi);
        if (known)
            known->toldBusy = true;
        return Visit::RETRY;
    }
    std::vector<PortHolder> holders = findPortHolders(device);
    std::string holder = holders.empty() ? "" : holders.front().name;
    tellDevice(*sync, path, "held",
        path + ": held by " + (holder.empty() ? "another program" : holder) + "; left alone", holder);
    return Visit::DONE;
}

// A serial device: a logger when it answers with NMEA (the first contact's
// rule), left alone when another program holds it or it stays silent.
Visit visitSerial(Sync* sync, const std::string& path, KnownDevice* known)
{
    const std::string device = realDevice(path);
    PortUse use = portUse(device);
    if (use == PORT_HELD)
        return heldPort(sync, path, device, known);
    PortOpenFailure failure;
    SerialPort port = openLoggerPortAt(path, LOGGER_READ_TIMEOUT_MS, &failure);
    if (!port.isOpen()) {
        if (failure.error == EBUSY)
            return heldPort(sync, path, device, known);
        tellDevice(*sync, path, "not opened", path + ": " + openAdvice(path, failure));
        return Visit::DONE;
    }
    std::string sentence;
    if (!waitForNmea(port, &sentence)) {
        closePort(port);
        if (interrupted())
            return Visit::DONE;
        tellDevice(*sync, path, "not a logger", path + ": sends no NMEA; not a logger, left alone");
        return Visit::DONE;
    }
    if (known)
        known->toldBusy = false;
    return downloadFrom(sync, path, std::move(port), sentence);
}

// The serial devices present, by the device each resolves to, each once by
// its by-id name where it has one.
std::map<std::string, std::string> presentDevices(const Sync& sync)
{
    std::map<std::string, std::string> present;
    for (const DeviceChoice& choice : listDeviceChoices(sync.devRoot, "", {}))
        if (choice.kind == CHOICE_SERIAL)
            present.emplace(realDevice(choice.target), choice.target);
    return present;
}

bool hasByIdLink(const Sync& sync, const std::string& device)
{
    for (const PortEntry& entry : listSerialPorts(sync.devRoot, ""))
        if (entry.path.find("/serial/by-id/") != std::string::npos && realDevice(entry.path) == device)
            return true;
    return false;
}

// Waits, within bounds, for a device that just came to be ready: its by-id
// link made (a USB device gets one a moment later) and its permissions set.
// The path to use comes back.
std::string settle(Sync* sync, const std::string& path)
{
    const std::string device = realDevice(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const bool usb = name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
    const int64_t start = monotonicNowNs();
    for (;;) {
        const int64_t waitedMs = (monotonicNowNs() - start) / 1000000;
        bool permitted = access(device.c_str(), R_OK | W_OK) == 0 || errno != EACCES;
        bool named = !usb || hasByIdLink(*sync, device);
        if ((permitted && named) || waitedMs >= SETTLE_MS || (permitted && waitedMs >= BY_ID_MS))
            break;
        if (sync->watch.wait(SETTLE_STEP_MS, stopAsked) == WATCH_INTERRUPTED)
            break;
    }
    auto now = presentDevices(*sync);
    auto found = now.find(device);
    return found == now.end() ? path : found->second;
}

// The devices that came and went since the last look; the new ones visited.
// True when one was new: the waits for it may have taken the news of others.
bool lookAtSerialDevices(Sync* sync, bool settleNew)
{
    bool sawNew = false;
    const std::map<std::string, std::string> present = presentDevices(*sync);
    for (auto known = sync->devices.begin(); known != sync->devices.end();) {
        if (present.count(known->first)) {
            ++known;
            continue;
        }
        tellDevice(*sync, known->second.path, "gone", known->second.path + ": gone");
        known = sync->devices.erase(known);
    }
    for (const auto& [device, listed] : present) {
        if (interrupted())
            return false;
        auto known = sync->devices.find(device);
        if (known != sync->devices.end()) {
            if (known->second.retryAtNs == 0 || !deadlinePassed(known->second.retryAtNs))
                continue;
        } else {
            std::string path = settleNew ? settle(sync, listed) : listed;
            known = sync->devices.emplace(device, KnownDevice { path }).first;
            sawNew = true;
        }
        KnownDevice& entry = known->second;
        Visit visit = visitSerial(sync, entry.path, &entry);
        entry.retryAtNs = visit == Visit::RETRY ? deadlineAfterMs(RETRY_MS) : 0;
        if (visit == Visit::RETRY && sync->options.once)
            keepWorst(sync, EXIT_PORT);
    }
    return sawNew;
}

// The Bluetooth loggers the COM links name ("bt:ADDRESS"), each once.
std::set<std::string> bluetoothTargets(const Sync& sync)
{
    std::set<std::string> targets;
    for (const DeviceChoice& choice : listDeviceChoices(sync.devRoot, sync.portFolder, {}))
        if (choice.kind == CHOICE_COM_LINK && bluetoothPortName(choice.target))
            targets.insert(choice.target);
    return targets;
}

// One try of each Bluetooth logger. One out of reach (switched off, away)
// is the usual case and says nothing.
void tryBluetooth(Sync* sync)
{
    for (const std::string& target : bluetoothTargets(*sync)) {
        if (interrupted())
            return;
        PortOpenFailure failure;
        SerialPort port = openLoggerPortAt(target, LOGGER_READ_TIMEOUT_MS, &failure);
        // A connect cut short by a stop is no failure of the logger's.
        if (!port.isOpen() && interrupted())
            return;
        if (!port.isOpen()) {
            if (failure.bluetooth != BluezStatus::OutOfRange)
                notifyFailure(sync, target, openAdvice(target, failure));
            continue;
        }
        std::string sentence;
        if (!waitForNmea(port, &sentence)) {
            closePort(port);
            if (interrupted())
                return;
            notifyFailure(sync, target, "sends no NMEA; is it the logger?");
            continue;
        }
        downloadFrom(sync, target, std::move(port), sentence);
    }
}

// How long to wait for the next change: until the next retry or Bluetooth
// try, without end when there is none.
int waitMs(const Sync& sync)
{
    int64_t next = INT64_MAX;
    for (const auto& [device, known] : sync.devices)
        if (known.retryAtNs != 0)
            next = std::min(next, known.retryAtNs);
    if (sync.bluetoothIntervalS > 0)
        next = std::min(next, sync.nextBluetoothNs);
    return next == INT64_MAX ? -1 : pollTimeoutUntil(next);
}

bool setUp(Sync* sync)
{
    SyncSettings settings;
    std::string problem;
    if (!readSyncSettings(settingsValueOf, &settings, &problem))
        std::fprintf(stderr, "hovi: %s in %s; sync goes on with the default\n", problem.c_str(),
            settingsFilePath().c_str());
    DownloadOptions& download = sync->download;
    // The files go where folder= says, else into the home folder (a service has no working folder of its own).
    OutputFolder folder = chooseOutputFolder("", false);
    download.folder = folder.fromSettings ? folder.path : homeFolder();
    download.folderFromSettings = folder.fromSettings;
    // A file per track unless sync-files=one, or a day's file is asked for.
    download.perDay = sync->options.perDay;
    download.perTrack = settings.perTrack && !download.perDay && !settingsSplitByDay();
    download.waypoints = sync->options.waypoints;
    download.eraseAfter = settings.eraseAfter;
    download.json = sync->options.json;
    download.jsonEvent = "download";
    download.busyToCaller = true;
    download.anotherFolder = "give another folder= in hovi.conf";
    sync->bluetoothIntervalS = settings.bluetoothIntervalS;
    sync->portFolder = portFolder();
    sync->devRoot = deviceFolder();
    if (checkSettingsFolder(folder) != EXIT_DONE)
        return false;
    if (!sync->options.once && !sync->watch.open(sync->devRoot)) {
        std::fprintf(stderr, "hovi: cannot watch %s for devices: %s\n", sync->devRoot.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

ExitCode runSyncCommand(const SyncOptions& options)
{
    Sync sync(options);
    if (!setUp(&sync))
        return EXIT_FILE;
    catchInterrupts();
    if (!options.once)
        tell(sync, { { "event", "watching" }, { "folder", sync.devRoot } },
            "Watching " + sync.devRoot + " for the logger; files go into " + homeShortened(sync.download.folder));
    // The devices present at the start are looked at as if they had just come.
    lookAtSerialDevices(&sync, false);
    if (sync.bluetoothIntervalS > 0 && !interrupted())
        tryBluetooth(&sync);
    sync.nextBluetoothNs = deadlineAfterMs(static_cast<int64_t>(sync.bluetoothIntervalS) * 1000);
    while (!options.once && !interrupted()) {
        DeviceWatchWait waited = sync.watch.wait(waitMs(sync), stopAsked);
        if (waited == WATCH_INTERRUPTED)
            break;
        if (waited == WATCH_FAILED) {
            std::fprintf(stderr, "hovi: the watch of %s failed: %s\n", sync.devRoot.c_str(), std::strerror(errno));
            return EXIT_FILE;
        }
        while (lookAtSerialDevices(&sync, waited == WATCH_CHANGED) && !interrupted()) {
        }
        if (sync.bluetoothIntervalS > 0 && deadlinePassed(sync.nextBluetoothNs) && !interrupted()) {
            tryBluetooth(&sync);
            sync.nextBluetoothNs = deadlineAfterMs(static_cast<int64_t>(sync.bluetoothIntervalS) * 1000);
        }
    }
    if (interrupted())
        return interruptExitCode();
    // A look that found nothing says so, rather than nothing at all.
    if (options.once && !sync.metLogger)
        tell(sync, { { "event", "no logger" }, { "folder", sync.devRoot } },
            "No logger found: no serial device in " + sync.devRoot + " answered with NMEA"
                + (sync.bluetoothIntervalS > 0 ? " and no Bluetooth logger was reached" : ""));
    return options.once ? sync.worst : EXIT_DONE;
}
