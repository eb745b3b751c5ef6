/*
 * Opens a port over Bluetooth or as a terminal, whichever the path turns out to name. A port
 * number is first turned into its COM<n> path, so both entry points share the same choice and
 * failure report.
 */
#include "serial/port_open.h"

#include "serial/bluetooth_port.h"

#include <cerrno>

SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs, PortOpenFailure* failure,
    const std::function<bool()>& keepGoing)
{
    return openPortAtPath(portDevicePath(portNumber), baudRate, readTimeoutMs, failure, keepGoing);
}

SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs, PortOpenFailure* failure,
    const std::function<bool()>& keepGoing)
{
    // A name given directly wins; otherwise the path may be a link to one. Empty means a terminal.
    std::optional<std::string> bluetooth = bluetoothPortName(path) ? std::optional<std::string>(path)
                                                                    : bluetoothLinkTarget(path);
    SerialPort port;
    BluezStatus status = BluezStatus::Ok;
    if (bluetooth)
        port = openBluetoothPort(*bluetoothPortName(*bluetooth), readTimeoutMs, &status, keepGoing);
    else
        port = openTerminalPort(path, baudRate, readTimeoutMs);
    if (!port.isOpen() && failure) {
        // Filling the report copies strings, which may disturb errno, so it is saved and put back
        // for the caller.
        int error = errno;
        *failure = PortOpenFailure { error, status, bluetooth.value_or("") };
        errno = error;
    }
    return port;
}
