/*
 * Turns a failed port open into one line of cause and remedy. A Bluetooth status other than Ok
 * decides the text alone; otherwise the errno value of the failure does, with the file system, the
 * group database and the list of port holders asked for detail. These are looked up after the
 * failure, so they describe the port as it is now, not as it was when the open failed.
 */
#include "app/jobs/open_failure_text.h"

#include "platform/wide_text.h"
#include "serial/bluetooth_port.h"
#include "serial/port_holders.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char CHOOSE[] = "choose its device with the arrow";

// What COM<n> leads to as its link says ("/dev/ttyUSB0", "bt:ADDRESS"): the
// shortest name the user knows the device by; the entry itself when it is
// no link.
std::string shownDevice(const std::string& entry)
{
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the text is built from the returned length. An entry
    // that is no link gives -1 and is shown as it is.
    ssize_t length = readlink(entry.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : entry;
}

std::string bluetoothText(BluezStatus status, const std::string& device)
{
    switch (status) {
    // Not reached from reasonText, which calls here only for the other statuses.
    case BluezStatus::Ok:
        break;
    case BluezStatus::NotRunning:
        return "No Bluetooth service (BlueZ): start it with sudo systemctl start bluetooth.";
    case BluezStatus::AdapterOff:
        return "Bluetooth is off: switch it on in the desktop's settings.";
    case BluezStatus::UnknownDevice:
        return "Unknown Bluetooth device " + device + ": pair it once (old loggers take the PIN 0000).";
    case BluezStatus::AmbiguousAlias:
        return "Several devices called " + device + ": link COM to the logger's address.";
    case BluezStatus::NotPaired:
        return "Not paired: " + device + ". Pair it once in the Bluetooth settings (old loggers take the PIN 0000).";
    case BluezStatus::OutOfRange:
        return "No answer from " + device + ": switch the logger on and bring it near.";
    case BluezStatus::NoSerialPort:
        return "No serial port on " + device + ": " + CHOOSE + ".";
    case BluezStatus::ProfileTaken:
        return "Bluetooth serial port taken by another program: close it (another hovi, rfcomm).";
    case BluezStatus::Refused:
        return "Refused by " + device + ": switch the logger off and on.";
    case BluezStatus::Failed:
        return "Bluetooth failed for " + device + ": try again.";
    case BluezStatus::Stopped:
        return "Stopped while connecting " + device + ".";
    }
    return "";
}

// The way in that most systems use: the device's group.
std::string accessText(const std::string& entry, const std::string& device)
{
    struct stat info;
    // stat follows the link, so group and mode are the device's own. Joining the group helps only
    // when it may both read and write: mode 0660 passes, 0640 does not. Group 0 is left out, so
    // nobody is told to join root's group.
    if (stat(entry.c_str(), &info) == 0 && info.st_gid != 0 && (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        struct group entryGroup;
        struct group* found = nullptr;
        char text[4096];
        // getgrgid_r returns 0 with a null result for a group that has no entry, so both are
        // checked; the bare number then stands in for the name.
        const std::string group = getgrgid_r(info.st_gid, &entryGroup, text, sizeof text, &found) == 0 && found
            ? found->gr_name
            : std::to_string(info.st_gid);
        return "No permission for " + device + ": join the group " + group + ", then log in again.";
    }
    return "No permission for " + device + ": `hovi status` in a terminal says more.";
}

std::string busyText(const std::string& entry)
{
    const std::vector<PortHolder> holders = findPortHolders(entry);
    // No holder found does not mean that the port is free: the open has already failed with EBUSY.
    if (holders.empty())
        return "In use by another program: close it and try again.";
    const PortHolder& holder = holders.front();
    std::string text = "In use by " + (holder.name.empty() ? std::string("a program") : holder.name) + " (pid "
        + std::to_string(holder.pid) + ")" + (holders.size() > 1 ? " and others" : "");
    if (holder.name == "ModemManager")
        return text + ": sudo systemctl stop ModemManager.";
    if (holder.name == "brltty")
        return text + ": sudo apt remove brltty.";
    return text + ": close it and try again.";
}

std::string reasonText(int comPort, const PortOpenFailure& failure)
{
    const std::string entry = portDevicePath(comPort);
    const std::string device = shownDevice(entry);
    // The name that came with the failure is preferred; the link's text fills in when it is empty.
    if (failure.bluetooth != BluezStatus::Ok)
        return bluetoothText(failure.bluetooth, failure.bluetoothPort.empty() ? device : failure.bluetoothPort);
    struct stat info;
    // lstat looks at the link itself, so a link whose device is gone still counts. ENOENT then
    // splits in two: no COM link at all, or a link that points to nothing.
    const bool isLink = lstat(entry.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    switch (failure.error) {
    case ENOENT:
        if (!isLink)
            return "COM" + std::to_string(comPort) + " is not linked: plug the logger in (or pair it) and switch it"
                " on, or " + CHOOSE + ".";
        return "Device not there: " + device + ". Plug the logger in, or " + CHOOSE + ".";
    case EACCES:
    case EPERM:
        return accessText(entry, device);
    case EBUSY:
        return busyText(entry);
    case ENOTTY:
    case EISDIR:
        return "Not a serial device: " + device + "; " + CHOOSE + ".";
    case ENXIO:
    case ENODEV:
        return "No device behind " + device + ": plug the logger in, or " + CHOOSE + ".";
    case EINVAL:
        return "Settings refused by " + device + ": is it the logger's serial port?";
    default:
        return std::string(std::strerror(failure.error)) + ": " + device + ".";
    }
}

} // namespace

std::u16string comOpenFailedText(int comPort, const PortOpenFailure& failure)
{
    return u"COM Open Failed! " + fromUtf8(reasonText(comPort, failure));
}
