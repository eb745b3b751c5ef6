#include "cli/first_contact.h"

#include "nmea/bluetooth_input.h"
#include "nmea/port_candidates.h"
#include "serial/port_discovery.h"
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
    search.bluetooth = bluetoothCandidateInputs();
    const std::vector<DeviceChoice> candidates = findLoggerCandidates(search);
    if (candidates.size() != 1)
        return;
    *device = candidates.front().target;
    std::fprintf(stderr, "hovi: COM%d has no link; using %s, the one logger found (`hovi link %d %s` keeps it)\n",
        *n, candidates.front().label.c_str(), *n, device->c_str());
}
