/*
 * Recognises "bt:" port texts and opens the device they name as a serial port. A connect yields a
 * link, which is then split: its socket goes to the port, and the link itself goes into a keeper
 * handed over with it. The keeper lets the port serve BlueZ's calls and closes the link when it is
 * destroyed.
 */
#include "serial/bluetooth_port.h"

#include "serial/bluetooth_link.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps BlueZ's side of the link (the profile registration) for as long as
// the port is open, and answers BlueZ while the port waits.
struct BluetoothKeeper : SocketKeeper {
    explicit BluetoothKeeper(std::unique_ptr<BluetoothLink> link) : link(std::move(link)) {}
    // The link must not be null here. Its own destructor closes it again, which finds nothing left
    // and does nothing.
    ~BluetoothKeeper() override { closeBluetoothLink(*link); }
    KeeperWatch watch() override { return bluetoothLinkWatch(*link); }
    bool serve() override { return serveBluetoothLink(*link); }
    std::unique_ptr<BluetoothLink> link;
};

} // namespace

std::optional<std::string> bluetoothPortName(const std::string& text)
{
    const std::string prefix = BLUETOOTH_PORT_PREFIX;
    // A bare "bt:" names no device, hence <= and not <. The prefix is matched with its case, so
    // "BT:x" is refused.
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return text.substr(prefix.size());
}

std::optional<std::string> bluetoothLinkTarget(const std::string& path)
{
    struct stat info;
    // lstat looks at the link itself; stat would follow it to "bt:...", which normally exists as
    // no file, and fail.
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return std::nullopt;
    // readlink adds no terminating zero, so the string is built from the length it returned.
    std::string text(target, static_cast<std::size_t>(length));
    if (!bluetoothPortName(text))
        return std::nullopt;
    return text;
}

SerialPort openBluetoothPort(const std::string& name, int readTimeoutMs, BluezStatus* status,
    const std::function<bool()>& keepGoing)
{
    BluetoothConnectResult connected = connectBluetoothSerial(name, BLUETOOTH_CONNECT_TIMEOUT_MS, keepGoing);
    if (status)
        *status = connected.status;
    if (connected.status != BluezStatus::Ok || !connected.link) {
        errno = EHOSTUNREACH;
        return SerialPort();
    }
    // The port takes the socket; the link, kept beside it, holds BlueZ's side.
    BluetoothLink& link = *connected.link;
    // The reference taken above makes the order in which these arguments are evaluated harmless:
    // moving the unique_ptr does not move the link it points to.
    SerialPort port = openSocketPort(link.takeSocket(), readTimeoutMs,
        std::make_unique<BluetoothKeeper>(std::move(connected.link)));
    // *status still says Ok from the connect, so a port that failed to open has to overwrite it.
    if (!port.isOpen() && status) {
        int error = errno;
        *status = BluezStatus::Failed;
        errno = error;
    }
    return port;
}
