#pragma once
// The read time-out of each open port, keyed by its descriptor. termios has no
// place for a time-out in milliseconds, so the port layer keeps it here.

void rememberReadTimeout(int fd, int timeoutMs);
void forgetReadTimeout(int fd);
// portReadTimeoutMs (serial_port.h) reads the table.
