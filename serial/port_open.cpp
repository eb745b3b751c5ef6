#include "serial/port_open.h"

SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs)
{
    return openPortAtPath(portDevicePath(portNumber), baudRate, readTimeoutMs);
}

SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs)
{
    return openTerminalPort(path, baudRate, readTimeoutMs);
}
