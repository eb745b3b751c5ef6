/*
 * Builds the sentence shown to a user when a port cannot be opened. The errno picks a helper for
 * refused access, a busy port or a missing path, while the remaining cases are answered with a
 * fixed sentence or the system's error text. The helpers look at the system again at that moment
 * (file rights, group membership, open descriptors, links), so the advice describes the state
 * after the failure, not at it. A failure carrying a Bluetooth status bypasses errno and goes to
 * the Bluetooth advice instead.
 */
#include "serial/open_advice.h"

#include "serial/bluetooth_advice.h"
#include "serial/port_holders.h"
#include "serial/port_link.h"
#include "serial/port_open.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Both texts are joined into longer sentences by busyAdvice, so they carry no closing full stop.
const char MODEM_MANAGER_ADVICE[] =
    "ModemManager probes fresh USB serial ports at 57600 baud: stop it with `sudo systemctl stop ModemManager`"
    " or keep it off the device with a udev rule setting ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
const char BRLTTY_ADVICE[] =
    "brltty takes CP210x, CH340 and FTDI ports on some distributions: remove it with `sudo apt remove brltty`"
    " or disable its udev rules";

std::string baseName(const std::string& path)
{
    // A path without a slash is returned whole; one that ends in a slash gives an empty name.
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 is the root folder itself, where substr would give an empty string:
    // "/COM6" gives "/", "/dev/COM6" gives "/dev".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "COM6 (/dev/ttyUSB0)" for a link, the path alone otherwise.
std::string shownName(const std::string& path)
{
    // With a buffer of our own, realpath needs PATH_MAX bytes and leaves nothing to free. If it
    // fails, as for a dangling link, the path is shown as given.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) && path != resolved)
        return path + " (" + resolved + ")";
    return path;
}

std::vector<char> lookupBuffer(int which)
{
    // sysconf answers -1 when the system states no size, and 16384 bytes are used then.
    long size = sysconf(which);
    return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

std::string groupName(gid_t gid)
{
    std::vector<char> text = lookupBuffer(_SC_GETGR_R_SIZE_MAX);
    struct group entry;
    struct group* found = nullptr;
    // An id without an entry also returns 0 but leaves found null, so both are tested. gr_name
    // points into text, so it has to be copied into the returned string before the buffer goes.
    if (getgrgid_r(gid, &entry, text.data(), text.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(gid);
}

std::string userName(uid_t uid)
{
    std::vector<char> text = lookupBuffer(_SC_GETPW_R_SIZE_MAX);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    // Without a usable entry the number stands in for the name, as in groupName.
    return std::to_string(uid);
}

bool sessionHasGroup(gid_t gid)
{
    // Asked separately because getgroups need not list the effective group.
    if (getegid() == gid)
        return true;
    // A size of 0 only asks for the number of groups, which sizes the vector for the second call.
    int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

// The account joined the group (in the group database) after this session began.
bool accountHasGroup(gid_t gid)
{
    std::vector<char> text = lookupBuffer(_SC_GETPW_R_SIZE_MAX);
    struct passwd entry;
    struct passwd* found = nullptr;
    // Looks up the real user's account, the one that logged in, rather than the effective one.
    if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) != 0 || !found || !found->pw_name)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 entries are too few, the call fails and leaves the number needed in count. With 70
    // groups the vector grows to 70 and the second call fills it.
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // After a successful call count is the number of groups found, which may be less than the
    // vector's size.
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

std::string accessAdvice(const std::string& path)
{
    struct stat info;
    // stat needs search rights on each folder along the path but none on the file itself, so a
    // failure here points at the folders.
    if (stat(path.c_str(), &info) != 0)
        return "No permission to open " + path + ": check the rights on the folders along its path.";
    const std::string name = shownName(path);
    // Both bits have to be set: mode 0660 passes, while 0640 lets the group read only and fails.
    const bool groupMayUse = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Group 0 is root's, so joining it is not suggested even when its bits would allow access.
    if (!groupMayUse || info.st_gid == 0)
        return "No permission to open " + name + ": only " + userName(info.st_uid)
            + " may; give the device a group with read and write access (a udev rule), or run as that user.";
    const std::string group = groupName(info.st_gid);
    // The running session is asked before the account database. A user whose session already has
    // the group is usually in the database too, and would otherwise be told to log in again for
    // nothing.
    if (sessionHasGroup(info.st_gid))
        return "No permission to open " + name + " although you are in its group " + group
            + ": check the rights on the device and on the folders along its path.";
    if (accountHasGroup(info.st_gid))
        return "No permission to open " + name + ": you joined its group " + group
            + " after logging in; log out and in again (or run `newgrp " + group + "`).";
    return "No permission to open " + name + ": it belongs to the group " + group + "; join it with `sudo usermod -aG "
        + group + " $USER`, then log out and in again.";
}

std::string busyAdvice(const std::string& path)
{
    const std::string name = shownName(path);
    const std::vector<PortHolder> holders = findPortHolders(path);
    // An empty list does not prove the port free: holders whose descriptors we may not read are
    // missing from it, so the usual suspects are named instead.
    if (holders.empty())
        return name + " is held by another program; close it and try again. The usual ones: " + MODEM_MANAGER_ADVICE
            + "; " + BRLTTY_ADVICE + ".";
    std::string text = name + " is held by ";
    std::string what;
    for (std::size_t i = 0; i < holders.size(); ++i) {
        const PortHolder& holder = holders[i];
        text += (i > 0 ? ", " : "") + (holder.name.empty() ? std::string("a program") : holder.name) + " (pid "
            + std::to_string(holder.pid) + ")";
        // Searching what for the name keeps each hint to one copy, even with two holders of the
        // same name. Neither hint mentions the other program, so they cannot suppress one another.
        if (holder.name == "ModemManager" && what.find("ModemManager") == std::string::npos)
            what += std::string("; ") + MODEM_MANAGER_ADVICE;
        else if (holder.name == "brltty" && what.find("brltty") == std::string::npos)
            what += std::string("; ") + BRLTTY_ADVICE;
    }
    // A lone holder "minicom" with pid 42 gives "... is held by minicom (pid 42); close it and try
    // again."
    return text + (what.empty() ? std::string("; close it and try again.") : what + ".");
}

std::string missingAdvice(const std::string& path)
{
    const std::string entry = baseName(path);
    std::optional<int> com = comNumberOf(entry);
    if (!com)
        return path + " does not exist: plug the logger in, or find its device with `hovi ports`.";
    const std::string n = std::to_string(*com);
    struct stat info;
    // lstat looks at the link itself, so a link whose target is gone is still found here, though
    // opening it gave ENOENT.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the length it returns.
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        std::string text = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "a device";
        return path + " points at " + text + ", which is not there: plug the logger in, or link " + entry
            + " to its device with `hovi link " + n + " DEVICE` (`hovi ports` lists the devices present).";
    }
    // Reached when the entry itself is absent or is no link.
    return "There is no " + entry + " in " + folderOf(path) + ": link it to the logger's device with `hovi link " + n
        + " /dev/ttyUSB0` (`hovi ports` lists the devices present).";
}

} // namespace

std::string openAdvice(const std::string& path, int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return accessAdvice(path);
    case EBUSY:
        return busyAdvice(path);
    case ENOENT:
        return missingAdvice(path);
    case ENOTTY:
    case EISDIR:
        return path + " is not a serial device: pick the logger's device from `hovi ports`.";
    case ENXIO:
    case ENODEV:
        return path + " has no device behind it: plug the logger in, or find its device with `hovi ports`.";
    case EINVAL:
        return path + " did not take the line settings (57600 baud, 8N1): is it the logger's serial port?";
    default:
        return "Cannot open " + path + ": " + std::strerror(error) + ".";
    }
}

std::string openAdvice(const std::string& path, const PortOpenFailure& failure)
{
    // Ok means that Bluetooth reported no failure, and the errno then decides.
    if (failure.bluetooth != BluezStatus::Ok)
        return bluetoothAdvice(failure.bluetooth, failure.bluetoothPort);
    return openAdvice(path, failure.error);
}
