#pragma once
// Which device is the logger: the choices a COM<n> link can be given (what
// `hovi ports` finds), the candidates among them (serial devices that answer
// with NMEA, paired Bluetooth devices with a serial port), and the first
// contact that links COM<n> to the one candidate when it has no link yet.

#include "discovery/port_probe.h"
#include "discovery/probe_workers.h"
#include "serial/bluetooth_devices.h"
#include "serial/port_link.h"

#include <functional>
#include <string>
#include <vector>

enum DeviceChoiceKind { CHOICE_SERIAL, CHOICE_BLUETOOTH, CHOICE_COM_LINK };

struct DeviceChoice {
    DeviceChoiceKind kind = CHOICE_SERIAL;
    // What COM<n> is linked to: a device path (its /dev/serial/by-id name where
    // there is one), "bt:ADDRESS", or what a COM link points at.
    std::string target;
    // As a list shows it: the path, "alias (ADDRESS)", "COM5 -> TARGET".
    std::string label;

    bool operator==(const DeviceChoice&) const = default;
};

// In this order: the serial devices under devRoot, each once, by its by-id
// name where it has one; the paired Bluetooth devices that offer the serial
// port (each once, whichever adapters know it); the COM<n> links of
// portFolder. Nothing is opened.
std::vector<DeviceChoice> listDeviceChoices(const std::string& devRoot, const std::string& portFolder,
    const std::vector<BluetoothDevice>& bluetooth);

// A logger sends a sentence at least every second.
constexpr int CANDIDATE_LISTEN_MS = 1500;
// A device whose open hangs (a Bluetooth TTY out of range) is given up this
// long after the listening time.
constexpr int CANDIDATE_GRACE_MS = 500;

using PortProbeFunction = std::function<PortProbe(const std::string& path, int listenMs)>;

struct CandidateSearch {
    std::string devRoot = "/dev";
    std::vector<BluetoothDevice> bluetooth;  // as listBluetoothDevices finds them
    int listenMs = CANDIDATE_LISTEN_MS;
    PortProbeFunction probe = [](const std::string& path, int listenMs) { return probePort(path, listenMs); };
};

// The serial devices of listDeviceChoices that answer with NMEA at 57600 baud,
// then its Bluetooth devices. The devices are listened to all at once on
// workers' threads, so the search takes at most listenMs + CANDIDATE_GRACE_MS
// however many there are; a probe that overruns that goes on and is met again
// by the next search (see awaitDeviceProbe before opening a device).
std::vector<DeviceChoice> findLoggerCandidates(const CandidateSearch& search, ProbeWorkers& workers);

enum FirstContactResult {
    CONTACT_LINK_PRESENT,  // COM<n> exists: nothing to do, nothing was searched
    CONTACT_LINKED,        // the one candidate found is now COM<n>
    CONTACT_SEVERAL,       // more than one candidate: the user must choose
    CONTACT_NONE,          // no candidate found
    CONTACT_LINK_FAILED,   // the one candidate found could not be linked (link says why)
};

struct FirstContact {
    FirstContactResult result = CONTACT_NONE;
    std::vector<DeviceChoice> candidates;
    LinkResult link = LINK_FAILED;  // of the link made or tried

    bool operator==(const FirstContact&) const = default;
};

// True when portFolder has no entry COM<n> at all (a broken link is an entry).
bool comLinkMissing(const std::string& portFolder, int n);

// When COM<n> is missing from portFolder: searches, and with exactly one
// candidate links COM<n> to it.
FirstContact makeFirstContact(const std::string& portFolder, int n, const CandidateSearch& search,
    ProbeWorkers& workers);

// Links COM<n> of portFolder to what choice names.
LinkResult linkChoice(const std::string& portFolder, int n, const DeviceChoice& choice);
