#include "cli/first_contact.h"

#include "discovery/port_candidates.h"
#include "discovery/serial_devices.h"
#include "serial/bluetooth_devices.h"
#include "serial/port_link.h"
#include "serial/serial_port.h"

#include <cstdio>
#include <cstdlib>

void useSingleCandidate(bool portOptionGiven, const std::string& portText, std::string* device)
{
    const char* fromEnvironment = std::getenv("HOVI_PORT");
    if (portOptionGiven || (fromEnvironment && *fromEnvironment))
        return;
    std::optional<int> n = comNumberOf("COM" + portText);
    if (!n || !comLinkMissing(portFolder(), *n))
        return;
    CandidateSearch search;
    search.devRoot = deviceFolder();
    // Without BlueZ on the bus there are none; the listing's status is not a failure here.
    search.bluetooth = listBluetoothDevices().devices;
    // The one candidate answered, so its probe has let go of it; the others'
    // probes end with the run.
    ProbeWorkers workers;
    const std::vector<DeviceChoice> candidates = findLoggerCandidates(search, workers);
    if (candidates.size() != 1)
        return;
    *device = candidates.front().target;
    std::fprintf(stderr, "hovi: COM%d has no link; using %s, the one logger found (`hovi link %d %s` keeps it)\n",
        *n, candidates.front().label.c_str(), *n, device->c_str());
}
