/*
 * Gathers the devices a COM number can be linked to, either as a full list or narrowed down to
 * likely loggers. The full list joins serial devices, Bluetooth devices and existing COM links
 * without probing them. The search probes the serial devices side by side on detached threads and
 * collects their answers through a shared ProbeRound within a time limit. First contact runs that
 * search only when the COM link is missing, and links only when exactly one candidate is left.
 */
#include "nmea/port_candidates.h"

#include "serial/port_discovery.h"
#include "serial/port_in_use.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string realDevice(const std::string& path)
{
    // A path that cannot be resolved, such as a dangling link, stands for itself.
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string comEntryPath(const std::string& folder, int n)
{
    const std::string name = "COM" + std::to_string(n);
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What a COM link points at, as written ("/dev/serial/by-id/...", "bt:ADDRESS"),
// a relative text taken from the link's folder; the entry itself when it is no link.
std::string comTarget(const std::string& entryPath)
{
    char text[PATH_MAX];
    ssize_t length = readlink(entryPath.c_str(), text, sizeof text - 1);
    if (length <= 0)
        return entryPath;
    // readlink writes no terminator, so the text is built from the returned length.
    std::string target(text, static_cast<std::size_t>(length));
    if (target[0] == '/' || target.compare(0, 3, "bt:") == 0)
        return target;
    std::size_t slash = entryPath.find_last_of('/');
    // For the entry "ports/COM3" the text "../ttyUSB0" becomes "ports/../ttyUSB0"; it is joined,
    // not normalised.
    return (slash == std::string::npos ? std::string(".") : entryPath.substr(0, slash)) + "/" + target;
}

// Each device once: a ttyUSB<n> that a by-id link names is left to the link.
std::vector<DeviceChoice> serialChoices(const std::vector<PortEntry>& entries)
{
    std::vector<DeviceChoice> choices;
    std::set<std::string> named;
    for (const PortEntry& entry : entries) {
        if (entry.comNumber || entry.broken)
            continue;
        // Two paths to one device resolve to the same name and the first in the list is kept, so
        // the order of entries decides which path is offered.
        if (!named.insert(realDevice(entry.path)).second)
            continue;
        choices.push_back({ CHOICE_SERIAL, entry.path, entry.path });
    }
    return choices;
}

std::vector<DeviceChoice> bluetoothChoices(const std::vector<BluetoothCandidateInput>& devices)
{
    std::vector<DeviceChoice> choices;
    for (const BluetoothCandidateInput& device : devices) {
        if (!device.paired || !device.serialPort || device.address.empty())
            continue;
        std::string label = device.alias.empty() ? device.address : device.alias + " (" + device.address + ")";
        choices.push_back({ CHOICE_BLUETOOTH, "bt:" + device.address, label });
    }
    return choices;
}

// The probes' common record. Probes that overrun the search keep it alive
// until they end, long after the search returned.
struct ProbeRound {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> answered;
    std::size_t finished = 0;
};

} // namespace

std::vector<DeviceChoice> listDeviceChoices(const std::string& devRoot, const std::string& portFolder,
    const std::vector<BluetoothCandidateInput>& bluetooth)
{
    const std::vector<PortEntry> entries = listSerialPorts(devRoot, portFolder);
    std::vector<DeviceChoice> choices = serialChoices(entries);
    for (const DeviceChoice& choice : bluetoothChoices(bluetooth))
        choices.push_back(choice);
    for (const PortEntry& entry : entries) {
        if (!entry.comNumber)
            continue;
        const std::string target = comTarget(entry.path);
        choices.push_back({ CHOICE_COM_LINK, target, "COM" + std::to_string(*entry.comNumber) + " -> " + target });
    }
    return choices;
}

std::vector<DeviceChoice> findLoggerCandidates(const CandidateSearch& search)
{
    // No port folder: COM links are not candidates of their own.
    const std::vector<DeviceChoice> serial = serialChoices(listSerialPorts(search.devRoot, ""));
    auto round = std::make_shared<ProbeRound>();
    round->answered.assign(serial.size(), false);
    const int listenMs = search.listenMs;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        // Everything is captured by value, since a probe may outlive search and this call. The
        // device is resolved here, while the candidate keeps its original path.
        std::thread([round, i, listenMs, probe = search.probe, device = realDevice(serial[i].target)] {
            // A port that is not free is not opened at all; probePort serves when the search
            // brings no probe of its own.
            bool nmea = portUse(device) == PORT_FREE
                && (probe ? probe(device, listenMs) : probePort(device, listenMs)).state == PROBE_NMEA;
            // The lock is taken only after listening, so probes do not hold each other up. It is
            // needed although each has its own index, because elements of vector<bool> may share a
            // byte.
            std::lock_guard<std::mutex> guard(round->lock);
            round->answered[i] = nmea;
            ++round->finished;
            round->changed.notify_all();
        }).detach();
    }

    std::vector<DeviceChoice> candidates;
    {
        std::unique_lock<std::mutex> guard(round->lock);
        // The predicate covers probes that ended before the wait began, and holds at once when
        // there are no serial devices. After the time limit a probe still running counts as a no.
        round->changed.wait_for(guard, std::chrono::milliseconds(listenMs + CANDIDATE_GRACE_MS),
            [&] { return round->finished == serial.size(); });
        for (std::size_t i = 0; i < serial.size(); ++i)
            if (round->answered[i])
                candidates.push_back(serial[i]);
    }
    // Bluetooth devices are not probed, so one of them beside one answering serial device already
    // makes two candidates.
    for (const DeviceChoice& choice : bluetoothChoices(search.bluetooth))
        candidates.push_back(choice);
    return candidates;
}

bool comLinkMissing(const std::string& portFolder, int n)
{
    struct stat info;
    // lstat looks at the entry itself, so a link to an unplugged device still counts as present.
    // Errors other than ENOENT also count as not missing, which keeps first contact from linking.
    return lstat(comEntryPath(portFolder, n).c_str(), &info) != 0 && errno == ENOENT;
}

FirstContact makeFirstContact(const std::string& portFolder, int n, const CandidateSearch& search)
{
    FirstContact contact;
    if (!comLinkMissing(portFolder, n)) {
        contact.result = CONTACT_LINK_PRESENT;
        return contact;
    }
    contact.candidates = findLoggerCandidates(search);
    if (contact.candidates.empty()) {
        contact.result = CONTACT_NONE;
    } else if (contact.candidates.size() > 1) {
        contact.result = CONTACT_SEVERAL;
    } else {
        contact.link = linkChoice(portFolder, n, contact.candidates.front());
        contact.result = contact.link == LINK_CREATED || contact.link == LINK_REPLACED ? CONTACT_LINKED
                                                                                         : CONTACT_LINK_FAILED;
    }
    return contact;
}

LinkResult linkChoice(const std::string& portFolder, int n, const DeviceChoice& choice)
{
    return linkComPort(portFolder, n, choice.target);
}
