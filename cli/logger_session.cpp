/*
 * Resolves a PORT text to a device, opens it and waits until NMEA arrives. The caller gets an open
 * port only with EXIT_DONE; after silence the port is closed here first.
 */
#include "cli/logger_session.h"

#include "cli/interrupts.h"
#include "logger/logger_port.h"
#include "serial/bluetooth_port.h"
#include "serial/open_advice.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string defaultPortText()
{
    const char* fromEnvironment = std::getenv("HOVI_PORT");
    // An empty variable counts as unset.
    return fromEnvironment && *fromEnvironment ? fromEnvironment : "6";
}

bool portDevice(const std::string& portText, std::string* device)
{
    // Tested before the digits, since these texts pass through unchanged.
    if (portText.find('/') != std::string::npos || bluetoothPortName(portText)) {
        *device = portText;
        return true;
    }
    // Nine digits at most keep atoi within an int: 999999999 fits, while ten digits could
    // overflow.
    if (portText.empty() || portText.size() > 9)
        return false;
    for (char c : portText)
        if (c < '0' || c > '9')
            return false;
    *device = portDevicePath(std::atoi(portText.c_str()));
    return true;
}

ExitCode openLoggerSession(const std::string& device, int readTimeoutMs, SerialPort* port, std::string* sentence)
{
    PortOpenFailure failure;
    *port = openLoggerPortAt(device, readTimeoutMs, &failure);
    if (!port->isOpen()) {
        std::fprintf(stderr, "hovi: cannot open %s: %s\n", device.c_str(), openAdvice(device, failure).c_str());
        // A Bluetooth connect gives up at an interrupt: the run ends as stopped.
        return interrupted() ? interruptExitCode() : EXIT_PORT;
    }
    // An open port proves only that the device exists; the sentence proves that something talks on
    // it.
    if (!waitForNmea(*port, sentence)) {
        closePort(*port);
        std::fprintf(stderr,
            "hovi: no NMEA data from %s: is this the logger, and is it switched on? "
            "'hovi ports --probe' shows which device sends NMEA\n",
            device.c_str());
        return EXIT_LOGGER_FAILED;
    }
    return EXIT_DONE;
}
