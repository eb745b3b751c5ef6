/*
 * Lists serial entries and Bluetooth devices as text or as one JSON array, and makes the COM<n>
 * links. A listing gathers both lists first, drops the Bluetooth devices without a serial port,
 * then hands the rest to one of two printers. With probing on, the printer keeps a cache for its
 * own run, keyed by the resolved device, so several names of one device share a single probe.
 * Linking settles a Bluetooth name to an address before the link is made. Both commands flush
 * standard output on success and answer EXIT_FILE when that fails.
 */
#include "cli/ports_command.h"

#include "cli/json_output.h"
#include "discovery/port_probe.h"
#include "discovery/serial_devices.h"
#include "serial/bluetooth_advice.h"
#include "serial/bluetooth_devices.h"
#include "serial/bluetooth_port.h"
#include "serial/port_link.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace {

// The device an entry ends at, so that a device named twice is probed once.
std::string finalDevice(const PortEntry& entry)
{
    // realpath fails for a path that does not exist; the entry's own path then serves as the key.
    char resolved[PATH_MAX];
    return realpath(entry.path.c_str(), resolved) ? std::string(resolved) : entry.path;
}

// The Bluetooth devices worth showing: those that offer a serial port. Others
// (phones, headsets) could never be the logger.
std::vector<BluetoothDevice> serialBluetoothDevices(const BluetoothListing& listing)
{
    std::vector<BluetoothDevice> devices;
    for (const BluetoothDevice& device : listing.devices)
        if (device.serialPort)
            devices.push_back(device);
    return devices;
}

std::string bluetoothLine(const BluetoothDevice& device)
{
    std::string line = "bt:" + device.address + "  " + device.alias;
    // An unpaired device gets the pairing command in place of its state, so its connected flag is
    // not shown.
    if (!device.paired)
        return line + "  not paired: bluetoothctl pair " + device.address + " (old loggers take the PIN 0000)";
    line += "  paired";
    if (device.connected)
        line += ", connected";
    return line;
}

// Why there is no Bluetooth part, in a few words; "" when there is one.
std::string noBluetoothReason(const BluetoothListing& listing)
{
    switch (listing.status) {
    case BluezStatus::NotRunning:
        return "Bluetooth: not listed, the Bluetooth service (BlueZ) is not running";
    case BluezStatus::Ok:
    // An adapter that is off is no reason here, because its devices can still be listed;
    // printPortsText adds its own hint for that case.
    case BluezStatus::AdapterOff:
        return "";
    default:
        return "Bluetooth: not listed, BlueZ did not answer: " + listing.detail;
    }
}

// Changes ASCII letters only, whatever the locale: "1a" becomes "1A", and digits and colons stay
// as they are.
std::string upperCase(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Each device's probe, kept so that a device named twice is probed once.
using ProbeCache = std::map<std::string, ProbeState>;

// Opening a Bluetooth device connects it, so --probe leaves it alone, and a
// COM link to one as well.
const char NOT_PROBED[] = "not probed";

// What --probe says of an entry.
const char* probeText(const PortEntry& entry, ProbeCache* probed)
{
    // Tested before the broken flag, so a link to a Bluetooth target gets this answer whatever
    // that flag says, and is never opened.
    if (bluetoothPortName(entry.target))
        return NOT_PROBED;
    if (entry.broken)
        return probeStateName(PROBE_NOT_FOUND);
    // /dev/ttyUSB0 and a COM6 link to it resolve to the same key, so the second one takes the
    // stored state and probePort does not run again.
    std::string device = finalDevice(entry);
    auto known = probed->find(device);
    if (known == probed->end())
        known = probed->emplace(device, probePort(device).state).first;
    return probeStateName(known->second);
}

bool printPortsJson(const std::vector<PortEntry>& entries, const std::vector<BluetoothDevice>& bluetooth, bool probe)
{
    ProbeCache probed;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PortEntry& entry : entries) {
        // The keys are the same for every serial entry, with null for a missing target or number;
        // only "state" depends on probing. Both branches of each ?: are wrapped in ordered_json
        // because nullptr and a value have no common type.
        nlohmann::ordered_json item = {
            { "kind", entry.comNumber ? "com" : "serial" },
            { "path", entry.path },
            { "target", entry.target.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entry.target) },
            { "com", entry.comNumber ? nlohmann::ordered_json(*entry.comNumber) : nlohmann::ordered_json(nullptr) },
            { "broken", entry.broken },
        };
        if (probe)
            item["state"] = probeText(entry, &probed);
        list.push_back(item);
    }
    for (const BluetoothDevice& device : bluetooth) {
        nlohmann::ordered_json item = {
            { "kind", "bluetooth" },
            { "path", "bt:" + device.address },
            { "address", device.address },
            { "alias", device.alias },
            { "adapter", device.adapter },
            { "paired", device.paired },
            { "connected", device.connected },
        };
        if (probe)
            item["state"] = NOT_PROBED;
        list.push_back(item);
    }
    return printJsonLine(list);
}

// A numbered entry with a target reads like "/dir/COM6  (COM6)  -> /dev/ttyUSB0", followed by
// "(broken link)" when the flag is set.
std::string portLine(const PortEntry& entry)
{
    std::string line = entry.path;
    if (entry.comNumber)
        line += "  (COM" + std::to_string(*entry.comNumber) + ")";
    if (!entry.target.empty())
        line += "  -> " + entry.target;
    if (entry.broken)
        line += "  (broken link)";
    return line;
}

bool printPortsText(const std::vector<PortEntry>& entries, const BluetoothListing& listing,
    const std::vector<BluetoothDevice>& bluetooth, bool probe)
{
    ProbeCache probed;
    bool printed = true;
    // Does not end the listing: the reason why Bluetooth is missing can still follow this hint.
    if (entries.empty() && bluetooth.empty())
        std::printf("No serial devices, COM links or Bluetooth serial devices found. Plug in the logger (USB) "
                    "and link it: hovi link 6 /dev/ttyUSB0; or pair it over Bluetooth and link it: "
                    "hovi link 6 bt:ADDRESS\n");
    for (const PortEntry& entry : entries) {
        std::string line = portLine(entry);
        if (probe)
            line += std::string("  ") + probeText(entry, &probed);
        // printf stands left of && so that it still runs after an earlier line failed; one failure
        // keeps the result false.
        printed = std::printf("%s\n", line.c_str()) > 0 && printed;
        // A probe takes time, so each line is pushed out as soon as its device is known, even into
        // a pipe.
        std::fflush(stdout);
    }
    for (const BluetoothDevice& device : bluetooth) {
        std::string line = bluetoothLine(device);
        if (probe)
            line += std::string("  ") + NOT_PROBED;
        printed = std::printf("%s\n", line.c_str()) > 0 && printed;
    }
    // Said only when Bluetooth devices were listed; with none, an adapter that is off goes
    // unmentioned.
    if (listing.status == BluezStatus::AdapterOff && !bluetooth.empty())
        printed = std::printf("Bluetooth is switched off: bluetoothctl power on\n") > 0 && printed;
    const std::string reason = noBluetoothReason(listing);
    if (!reason.empty())
        printed = std::printf("%s\n", reason.c_str()) > 0 && printed;
    // The flush comes first so that it runs even after a failed line, and it can reveal write
    // errors that printf only buffered.
    return std::fflush(stdout) == 0 && printed;
}

} // namespace

ExitCode runPortsCommand(const std::string& devRoot, bool probe, bool json)
{
    const std::vector<PortEntry> entries = listSerialPorts(devRoot, portFolder());
    const BluetoothListing listing = listBluetoothDevices();
    const std::vector<BluetoothDevice> bluetooth = serialBluetoothDevices(listing);
    // Only the text printer gets the whole listing, since it alone reports the state of BlueZ; the
    // JSON array holds just devices.
    bool printed = json ? printPortsJson(entries, bluetooth, probe) : printPortsText(entries, listing, bluetooth, probe);
    return printed ? EXIT_DONE : EXIT_FILE;
}

ExitCode runLinkCommand(int n, const std::string& named)
{
    std::string device = named;
    // A name without the Bluetooth prefix skips this block and goes to linkComPort as given.
    if (const std::optional<std::string> bluetoothName = bluetoothPortName(device)) {
        const std::string& name = *bluetoothName;
        if (isBluetoothAddress(name)) {
            // An address needs no BlueZ yet: the logger may be paired later.
            device = BLUETOOTH_PORT_PREFIX + upperCase(name);
        } else {
            // The link keeps the address, which an alias change cannot break.
            const BluetoothResolution found = resolveBluetoothDevice(listBluetoothDevices(), name);
            // found.device is used only after Ok; any other status ends here, before an existing
            // link is touched.
            if (found.status != BluezStatus::Ok) {
                std::fprintf(stderr, "hovi: %s\n", bluetoothAdvice(found.status, name).c_str());
                return EXIT_PORT;
            }
            device = BLUETOOTH_PORT_PREFIX + found.device.address;
        }
    }
    const std::string folder = portFolder();
    switch (linkComPort(folder, n, device)) {
    case LINK_CREATED:
    case LINK_REPLACED:
        // The link is already made at this point, so EXIT_FILE below means only that this
        // confirmation could not be written.
        std::printf("COM%d -> %s (in %s)\n", n, device.c_str(), folder.c_str());
        return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FILE;
    case LINK_NO_DEVICE:
        std::fprintf(stderr, "hovi: %s does not exist; plug in the logger, and see 'hovi ports' for its device\n",
            device.c_str());
        return EXIT_PORT;
    case LINK_NOT_A_LINK:
        std::fprintf(stderr, "hovi: %s/COM%d exists and is not a link; move it away first\n", folder.c_str(), n);
        return EXIT_FILE;
    case LINK_FAILED:
    // The message reads errno as linkComPort left it, so no call that may change errno belongs
    // between the two. An unlisted result is treated as a failure too.
    default:
        std::fprintf(stderr, "hovi: cannot make the link COM%d in %s: %s\n", n, folder.c_str(), std::strerror(errno));
        return EXIT_FILE;
    }
}
