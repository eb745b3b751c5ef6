/*
 * Gathers the devices that could be the logger and links a COM name to one of them. Serial entries
 * are reduced to one per real device and Bluetooth devices to one per address; a plain list adds
 * the existing COM links. A search goes further: it probes the serial devices in parallel, keeps
 * those that answered with NMEA, and appends the Bluetooth ones without probing them. First
 * contact searches only when the link is missing and makes a link only when exactly one candidate
 * is left.
 */
#include "discovery/port_candidates.h"

#include "discovery/serial_devices.h"
#include "platform/monotonic_clock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path that cannot be resolved stands for itself, so it still takes part in the comparison of
// devices.
std::string realDevice(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// "/ports" and "/ports/" both give "/ports/COM5".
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
    // readlink adds no terminating zero, so the text is built from the length it returns. It fails
    // with -1 on an entry that is no link, and the entry then names itself.
    if (length <= 0)
        return entryPath;
    std::string target(text, static_cast<std::size_t>(length));
    if (target[0] == '/' || target.compare(0, 3, "bt:") == 0)
        return target;
    // "../dev/ttyUSB0" read from "/a/ports/COM5" becomes "/a/ports/../dev/ttyUSB0": a relative
    // link counts from its own folder, not from the working directory.
    std::size_t slash = entryPath.find_last_of('/');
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
        // The first entry that names a device is kept and later ones are dropped, so a by-id link
        // wins only when it is listed before the plain ttyUSB name.
        if (!named.insert(realDevice(entry.path)).second)
            continue;
        choices.push_back({ CHOICE_SERIAL, entry.path, entry.path });
    }
    return choices;
}

std::vector<DeviceChoice> bluetoothChoices(const std::vector<BluetoothDevice>& devices)
{
    std::vector<DeviceChoice> choices;
    std::set<std::string> named;
    // The insert comes last in the test below: an adapter that knows the device unpaired must not
    // use up the address before one that has it paired.
    for (const BluetoothDevice& device : devices) {
        // Two adapters may know the same device: it is one choice.
        if (!device.paired || !device.serialPort || device.address.empty() || !named.insert(device.address).second)
            continue;
        std::string label = device.alias.empty() ? device.address : device.alias + " (" + device.address + ")";
        choices.push_back({ CHOICE_BLUETOOTH, "bt:" + device.address, label });
    }
    return choices;
}

} // namespace

std::vector<DeviceChoice> listDeviceChoices(const std::string& devRoot, const std::string& portFolder,
    const std::vector<BluetoothDevice>& bluetooth)
{
    const std::vector<PortEntry> entries = listSerialPorts(devRoot, portFolder);
    std::vector<DeviceChoice> choices = serialChoices(entries);
    for (const DeviceChoice& choice : bluetoothChoices(bluetooth))
        choices.push_back(choice);
    // A second pass puts the COM links last. They are not matched against the choices above, so a
    // device can appear both by itself and as the target of a link.
    for (const PortEntry& entry : entries) {
        if (!entry.comNumber)
            continue;
        const std::string target = comTarget(entry.path);
        choices.push_back({ CHOICE_COM_LINK, target, "COM" + std::to_string(*entry.comNumber) + " -> " + target });
    }
    return choices;
}

std::vector<DeviceChoice> findLoggerCandidates(const CandidateSearch& search, ProbeWorkers& workers)
{
    // No port folder: COM links are not candidates of their own.
    const std::vector<DeviceChoice> serial = serialChoices(listSerialPorts(search.devRoot, ""));
    // Same order as serial, so answers[i] further down belongs to serial[i]. Real paths are probed
    // because the workers know a device by its final path; the candidate keeps its by-id target
    // for linking.
    std::vector<std::string> devices;
    for (const DeviceChoice& choice : serial)
        devices.push_back(realDevice(choice.target));
    // Both are copied for the lambda: a probe that hangs may still be running after this call has
    // returned and search is gone.
    const int listenMs = search.listenMs;
    const PortProbeFunction probe = search.probe;
    auto listen = [listenMs, probe](const std::string& device) {
        return probe ? probe(device, listenMs) : probePort(device, listenMs);
    };
    // With the default listening time the wait ends after 1500 + 500 = 2000 ms at the latest. A
    // device without an answer by then has an empty place and is no candidate.
    const std::vector<std::optional<PortProbe>> answers
        = probeDevices(workers, devices, listen, deadlineAfterMs(listenMs + CANDIDATE_GRACE_MS));

    std::vector<DeviceChoice> candidates;
    for (std::size_t i = 0; i < serial.size(); ++i)
        if (answers[i] && answers[i]->state == PROBE_NMEA)
            candidates.push_back(serial[i]);
    for (const DeviceChoice& choice : bluetoothChoices(search.bluetooth))
        candidates.push_back(choice);
    return candidates;
}

bool comLinkMissing(const std::string& portFolder, int n)
{
    struct stat info;
    // lstat looks at the entry itself, so a broken link counts as present. Failures other than
    // ENOENT, such as a folder that may not be read, also count as not missing, and no link is
    // then attempted.
    return lstat(comEntryPath(portFolder, n).c_str(), &info) != 0 && errno == ENOENT;
}

FirstContact makeFirstContact(const std::string& portFolder, int n, const CandidateSearch& search,
    ProbeWorkers& workers)
{
    FirstContact contact;
    if (!comLinkMissing(portFolder, n)) {
        contact.result = CONTACT_LINK_PRESENT;
        return contact;
    }
    contact.candidates = findLoggerCandidates(search, workers);
    if (contact.candidates.empty()) {
        contact.result = CONTACT_NONE;
    } else if (contact.candidates.size() > 1) {
        contact.result = CONTACT_SEVERAL;
    } else {
        // link has a meaning only from here on; in the other outcomes it still holds its default
        // LINK_FAILED although nothing was tried.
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
