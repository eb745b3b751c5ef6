/*
 * Points COM<n> at a device through a symbolic link and reads n back out of such a name.
 * linkComPort checks the device, makes the folder, looks at what already stands at COM<n>, and
 * only then builds the new link and renames it into place, so an early return leaves the old entry
 * untouched.
 */
#include "serial/port_link.h"

#include "platform/durable_file.h"
#include "serial/bluetooth_port.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

// "-12" → -12; nothing for "", "012", "1a" or a number past int.
std::optional<int> decimalOf(const std::string& text)
{
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // Ten digits are enough for any int, and the cap keeps value far from overflowing long long:
    // "2147483648" gets through here and is refused by the range test, while "-2147483648" passes
    // both.
    if (text.size() == start || text.size() - start > 10)
        return std::nullopt;
    if (text[start] == '0' && text.size() - start > 1)
        return std::nullopt;
    long long value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (start == 1)
        value = -value;
    if (value < INT_MIN || value > INT_MAX || text == "-0")
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

std::optional<int> comNumberOf(const std::string& name)
{
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0)
        return std::nullopt;
    return decimalOf(name.substr(3));
}

LinkResult linkComPort(const std::string& folder, int n, const std::string& device)
{
    struct stat info;
    // A Bluetooth name is no file, so stat is skipped for it and the link stores it unchanged;
    // absolute() would turn it into a path under the current folder.
    const bool bluetooth = bluetoothPortName(device).has_value();
    if (device.empty() || (!bluetooth && stat(device.c_str(), &info) != 0))
        return LINK_NO_DEVICE;

    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    DurableResult made = makeFolders(dir, 0755);
    if (made.step != DURABLE_OK) {
        errno = made.error;
        return LINK_FAILED;
    }

    const std::string name = "COM" + std::to_string(n);
    const std::string linkPath = dir + "/" + name;
    bool existed = false;
    // lstat looks at the entry itself, so a link whose device is unplugged still counts as
    // existing and can be replaced.
    if (lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode))
            return LINK_NOT_A_LINK;
        existed = true;
    } else if (errno != ENOENT) {
        return LINK_FAILED;
    }

    // A leftover of an interrupted run under the same name is cleared first.
    const std::string temporary = dir + "/." + name + ".new." + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(bluetooth ? device.c_str() : absolute(device).c_str(), temporary.c_str()) != 0)
        return LINK_FAILED;
    if (rename(temporary.c_str(), linkPath.c_str()) != 0) {
        // unlink may overwrite errno, and the caller needs the one from rename.
        int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return LINK_FAILED;
    }
    return existed ? LINK_REPLACED : LINK_CREATED;
}
