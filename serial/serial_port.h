#pragma once
// The logger's COM port over POSIX termios: raw 8N1 at a given baud, no flow
// control, DTR and RTS raised, opened exclusively. Only the worker thread
// calls these.
//
// The "last error" is the thread's errno:
//   EBADF      the invalid handle (the old system's code 6, ERROR_INVALID_HANDLE)
//   ENOENT ... a failed open keeps the errno of open() itself (no such COM<n>)
//   EBUSY      the port is held by another opener
//   ENOTTY     the entry is not a terminal device
//   EINVAL     an unsupported baud rate, a negative time-out, or a device that
//              did not take the line settings
//   ETIMEDOUT  a read or write that stopped because its time ran out
//   EIO        a read that stopped on a hung-up line

#include <cstdint>
#include <string>

// An open port: its file descriptor. INVALID_SERIAL_PORT (all bits set) is a
// port that is not open; every operation accepts it.
using SerialPort = int;
constexpr SerialPort INVALID_SERIAL_PORT = -1;

// The device path of "COM<portNumber>": the entry COM<n> of the port folder,
// $HOVI_PORT_DIR if set, else ${XDG_CONFIG_HOME:-$HOME/.config}/hovi/ports.
// Any int is formatted, 0 and negative numbers included.
std::string portDevicePath(int portNumber);

// The port folder itself: $HOVI_PORT_DIR if set, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/hovi/ports. It may not exist yet.
std::string portFolder();

// Opens and configures the port. Each later read of one byte waits at most
// readTimeoutMs for it. Returns the port, or INVALID_SERIAL_PORT with errno
// of the step that failed (the descriptor is closed again on every failure).
SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs);

// The same open for a device path ("/dev/ttyUSB0", a by-id link, a COM<n> entry).
SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs);

// Closes the port; true on success. INVALID_SERIAL_PORT gives true and no call.
bool closePort(SerialPort port);

// Reads up to count bytes into buffer; every byte waits at most the read
// time-out, so fewer than count come back only when one did not arrive in
// time (or the read failed). Never reads past count. A hung-up line behaves
// like a silent one: the call returns after the time-out, never at once in a loop.
// Bytes still to come are let gather for at most READ_GATHER_MS, never longer
// than the line takes to carry them, before they are read; so a long block
// costs a few large reads and waiting bytes come at once. A time-out then
// counts from the start of the gather in which the line fell behind: never
// later than from the last byte, at most READ_GATHER_MS earlier.
int readBytes(SerialPort port, unsigned char* buffer, int count);

constexpr int READ_GATHER_MS = 10;

// Reads what the line brings next, at most capacity bytes: waits at most the
// read time-out for the first byte (as readBytes), then lets the rest of a
// burst gather for at most BURST_GATHER_MS, never longer than capacity bytes
// take on the line, and takes what has come. 0 when no byte came in time. For
// a reader that keeps what it has not used yet: one wake-up per burst.
int readBurst(SerialPort port, unsigned char* buffer, int capacity);

constexpr int BURST_GATHER_MS = 100;

// Writes length bytes within 1000 ms + 1000 ms per byte; returns how many went out.
int writeBytes(SerialPort port, const unsigned char* buffer, int length);

// Discards input that has arrived but not been read (tcflush). True on success.
bool discardInput(SerialPort port);

// True when input is waiting, or arrives within waitMs. A hung-up or failed
// line counts as silent: false, after waitMs.
bool inputArrives(SerialPort port, int waitMs);

// The end of every wait on every port, for a process that must end soon
// whatever the lines do (a stop request): from monotonic time cutNs on, a read
// takes no more bytes and ends as at its time-out, a write or inputArrives
// waits no more, and waits already under way end within PORT_WAIT_SLICE_MS.
// May be called from another thread or a signal handler. NO_PORT_CUT lifts it.
constexpr int64_t NO_PORT_CUT = INT64_MAX;
constexpr int PORT_WAIT_SLICE_MS = 50;
void cutPortWaitsAt(int64_t cutNs);
int64_t portWaitsCutAt();

// The read time-out the port was opened with, in milliseconds; 0 for an unknown port.
int portReadTimeoutMs(SerialPort port);
