#pragma once
// The read time-out and baud rate of each open port, keyed by its descriptor.
// termios has no place for a time-out in milliseconds, so the port layer keeps
// it here; the baud rate tells the reads how long more bytes take to come.

void rememberReadTimeout(int fd, int timeoutMs, int baudRate);
void forgetReadTimeout(int fd);
// portReadTimeoutMs (serial_port.h) reads the table.

// The baud rate the port was opened with; 0 for an unknown port.
int portBaudRate(int fd);
