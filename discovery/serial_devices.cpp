// Walks /dev and the port folder; no device is opened.
#include "discovery/serial_devices.h"

#include "serial/bluetooth_port.h"
#include "serial/port_link.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The result is sorted because readdir returns names in no set order, so the listing would
// otherwise change from run to run. A folder that cannot be opened gives the same empty list as an
// empty one.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// "12" → 12 for the number of a device name ("ttyUSB12"); nothing for "",
// "012", "1a", "-1" or a number of ten digits or more.
std::optional<int> deviceNumberOf(const std::string& text)
{
    // Nine digits are at most 999999999, which fits an int, so the loop below cannot overflow.
    // Refusing a leading zero leaves each number one spelling, while "0" itself passes.
    if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string linkText(const std::string& path)
{
    char text[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink(path.c_str(), text, sizeof text - 1);
    if (length < 0)
        return "";
    return std::string(text, static_cast<std::size_t>(length));
}

// A link is described by where it leads, or by its own text when it leads nowhere.
PortEntry describe(const std::string& path)
{
    PortEntry entry;
    entry.path = path;
    struct stat info;
    // lstat looks at the link itself where stat would follow it. A plain device, or a path that
    // cannot be examined, leaves with only its path set.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return entry;
    // A link to a Bluetooth device leads to no file and is not broken.
    if (std::optional<std::string> bluetooth = bluetoothLinkTarget(path)) {
        entry.target = *bluetooth;
        return entry;
    }
    char resolved[PATH_MAX];
    // realpath follows a chain of links to its end and fails when that end does not exist, so the
    // link's own text is the only target left to show.
    if (realpath(path.c_str(), resolved)) {
        entry.target = resolved;
    } else {
        entry.target = linkText(path);
        entry.broken = true;
    }
    return entry;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string deviceFolder()
{
    const char* root = std::getenv("HOVI_DEV_ROOT");
    return root && *root ? root : "/dev";
}

std::vector<PortEntry> listSerialPorts(const std::string& devRoot, const std::string& portFolder)
{
    std::vector<PortEntry> entries;
    // A device can be listed twice, here through its by-id link and again below under its own
    // name, since nothing removes duplicates.
    const std::string byId = joinPath(devRoot, "serial/by-id");
    for (const std::string& name : namesIn(byId))
        entries.push_back(describe(joinPath(byId, name)));

    // Devices by kind, then by number: ttyUSB2 before ttyUSB10.
    static const char* const KINDS[] = { "ttyUSB", "ttyACM", "rfcomm" };
    const std::vector<std::string> devNames = namesIn(devRoot);
    for (const char* kind : KINDS) {
        const std::string prefix = kind;
        std::vector<std::pair<int, std::string>> found;
        for (const std::string& name : devNames) {
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            // "ttyUSB12" leaves "12" and is kept as 12; a bare "ttyUSB" leaves an empty text and
            // is skipped.
            std::optional<int> number = deviceNumberOf(name.substr(prefix.size()));
            if (number)
                found.emplace_back(*number, name);
        }
        std::sort(found.begin(), found.end());
        for (const auto& [number, name] : found)
            entries.push_back(describe(joinPath(devRoot, name)));
    }

    std::vector<std::pair<int, std::string>> coms;
    for (const std::string& name : namesIn(portFolder))
        if (std::optional<int> number = comNumberOf(name))
            coms.emplace_back(*number, name);
    // Pairs compare by number first, so COM2 comes before COM10, and the name decides only between
    // equal numbers.
    std::sort(coms.begin(), coms.end());
    for (const auto& [number, name] : coms) {
        PortEntry entry = describe(joinPath(portFolder, name));
        // Set only for entries of the port folder; those from devRoot keep an empty comNumber.
        entry.comNumber = number;
        entries.push_back(entry);
    }
    return entries;
}
