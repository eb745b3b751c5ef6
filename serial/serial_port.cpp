// Stub: replaced by the termios implementation.
#include "serial/serial_port.h"
#include <cerrno>
std::string portDevicePath(int portNumber) { return "COM" + std::to_string(portNumber); }
SerialPort openPort(int, int, int) { errno = ENOENT; return INVALID_SERIAL_PORT; }
int closePort(SerialPort) { return 1; }
int readBytes(SerialPort, unsigned char*, int) { return 0; }
int writeBytes(SerialPort, const unsigned char*, int) { return 0; }
int discardInput(SerialPort) { return 0; }
int portReadTimeoutMs(SerialPort) { return 0; }
