#include "cli/ports_command.h"

#include "cli/json_output.h"
#include "nmea/port_probe.h"
#include "serial/port_discovery.h"
#include "serial/port_link.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The device an entry ends at, so that a device named twice is probed once.
std::string finalDevice(const PortEntry& entry)
{
    char resolved[PATH_MAX];
    return realpath(entry.path.c_str(), resolved) ? std::string(resolved) : entry.path;
}

} // namespace

ExitCode runPortsCommand(const std::string& devRoot, bool probe, bool json)
{
    const std::vector<PortEntry> entries = listSerialPorts(devRoot, portFolder());
    std::map<std::string, ProbeState> probed;
    auto stateOf = [&](const PortEntry& entry) {
        if (entry.broken)
            return PROBE_NOT_FOUND;
        std::string device = finalDevice(entry);
        auto known = probed.find(device);
        if (known != probed.end())
            return known->second;
        ProbeState state = probePort(device).state;
        probed[device] = state;
        return state;
    };

    bool printed = true;
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PortEntry& entry : entries) {
            nlohmann::ordered_json item = {
                { "path", entry.path },
                { "target", entry.target.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(entry.target) },
                { "com", entry.comNumber ? nlohmann::ordered_json(*entry.comNumber) : nlohmann::ordered_json(nullptr) },
                { "broken", entry.broken },
            };
            if (probe)
                item["state"] = probeStateName(stateOf(entry));
            list.push_back(item);
        }
        printed = printJsonLine(list);
    } else {
        if (entries.empty())
            std::printf("No serial devices and no COM links found. Plug in the logger (USB), or bind its "
                        "Bluetooth port with rfcomm, then link it: hovi link 6 /dev/ttyUSB0\n");
        for (const PortEntry& entry : entries) {
            std::string line = entry.path;
            if (entry.comNumber)
                line += "  (COM" + std::to_string(*entry.comNumber) + ")";
            if (!entry.target.empty())
                line += "  -> " + entry.target;
            if (entry.broken)
                line += "  (broken link)";
            if (probe)
                line += std::string("  ") + probeStateName(stateOf(entry));
            printed = std::printf("%s\n", line.c_str()) > 0 && printed;
            std::fflush(stdout);
        }
        printed = std::fflush(stdout) == 0 && printed;
    }
    return printed ? EXIT_DONE : EXIT_FILE;
}

ExitCode runLinkCommand(int n, const std::string& device)
{
    const std::string folder = portFolder();
    switch (linkComPort(folder, n, device)) {
    case LINK_CREATED:
    case LINK_REPLACED:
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
    default:
        std::fprintf(stderr, "hovi: cannot make the link COM%d in %s: %s\n", n, folder.c_str(), std::strerror(errno));
        return EXIT_FILE;
    }
}
