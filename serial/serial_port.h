#pragma once
// The logger's line: an opaque port that owns its descriptor, its settings,
// its time-outs and the bytes read ahead of its users. Two transports stand
// behind it: a terminal (raw 8N1 at a given baud, no flow control, DTR and RTS
// raised, opened exclusively) and a connected stream socket (what BlueZ hands
// over for Bluetooth: no termios, no baud). Only one thread uses a port.
//
// A failed open or write leaves the errno of its step:
//   ENOENT ... a failed open keeps the errno of open() itself (no such COM<n>)
//   EBUSY      the port is held by another opener
//   ENOTTY     the entry is not a terminal device
//   EINVAL     an unsupported baud rate, a negative time-out, or a device that
//              did not take the line settings
//   ETIMEDOUT  a read or write that stopped because its time ran out
//   EIO        a read or write on a line that is gone

#include <cstdint>
#include <memory>
#include <string>

enum class PortTransport { Terminal, Socket };

// A descriptor a port's waits watch beside the line, and the monotonic time
// by which its keeper is served even when nothing came on it.
struct KeeperWatch {
    int fd = -1;  // -1: nothing to watch
    short events = 0;
    int64_t dueNs = INT64_MAX;
};

// Whoever handed a socket to a port and must hear of its close (BlueZ's
// profile registration): destroyed after the socket was shut down and closed.
// While the port waits on the line it serves the keeper's own channel (the
// bus BlueZ calls us on), so the other side can end the link at once.
struct SocketKeeper {
    virtual ~SocketKeeper() = default;
    virtual KeeperWatch watch() { return {}; }
    // Handles what came on the watched descriptor; false once the keeper's
    // side ended the link, which the port then takes as a lost line.
    virtual bool serve() { return true; }
};

struct PortState;    // what a port is made of: serial/port_state.h
struct PortInsides;  // the way in, for the port's own files only

// An open port, or none. Moves, never copies; closes itself when destroyed.
// Only the open functions below make an open port.
class SerialPort {
public:
    SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    ~SerialPort();

    bool isOpen() const { return state_ != nullptr; }

private:
    friend struct PortInsides;
    explicit SerialPort(std::unique_ptr<PortState> state);

    std::unique_ptr<PortState> state_;
};

// The device path of "COM<portNumber>": the entry COM<n> of the port folder,
// $HOVI_PORT_DIR if set, else ${XDG_CONFIG_HOME:-$HOME/.config}/hovi/ports.
// Any int is formatted, 0 and negative numbers included.
std::string portDevicePath(int portNumber);

// The port folder itself: $HOVI_PORT_DIR if set, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/hovi/ports. It may not exist yet.
std::string portFolder();

// Opens the terminal at path ("/dev/ttyUSB0", a by-id link, a COM<n> entry)
// and configures it; every byte read later waits at most readTimeoutMs.
// A port that is not open on failure, with errno of the step that failed.
SerialPort openTerminalPort(const std::string& path, int baudRate, int readTimeoutMs);

// Takes over a connected stream socket (made non-blocking here). The port
// shuts it down and closes it when closed, then lets keeper go. errno EINVAL
// and no port for a negative descriptor or time-out (the descriptor is closed).
SerialPort openSocketPort(int socketFd, int readTimeoutMs, std::unique_ptr<SocketKeeper> keeper = nullptr);

// Closes the port; true when the descriptor closed without error. A port
// that is not open gives true.
bool closePort(SerialPort& port);

PortTransport portTransport(const SerialPort& port);
// The read time-out the port was opened with, in milliseconds; 0 when not open.
int portReadTimeoutMs(const SerialPort& port);

// True once the line reported that it is gone: a terminal hung up or removed,
// a socket closed or reset by the other end. Reads then return at once with
// what was buffered, and writes fail: a job stops asking instead of waiting
// out its time-outs. A silent line is not lost.
bool portLineLost(const SerialPort& port);

// Reads up to count bytes into buffer; every byte waits at most the read
// time-out, so fewer than count come back only when one did not arrive in
// time, the line is lost, or the waits were cut. Never reads past count.
// Bytes still to come are let gather until the last of them is due on the
// line (a terminal's baud tells when), so a block costs a few wake-ups. A
// time-out then counts from the start of the gather in which the line fell
// behind: never later than from the last byte.
int readBytes(SerialPort& port, unsigned char* buffer, int count);

// Writes length bytes within 1000 ms + 1000 ms per byte; returns how many went
// out. Never raises SIGPIPE: a closed socket marks the line lost.
int writeBytes(SerialPort& port, const unsigned char* buffer, int length);

// Discards input that has arrived but not been read: the bytes read ahead,
// then the terminal's queue (tcflush) or what waits on the socket. True on success.
bool discardInput(SerialPort& port);

// True when input is waiting, or arrives within waitMs. A lost line is
// false at once.
bool inputArrives(SerialPort& port, int waitMs);

// The end of every wait on every port, for a process that must end soon
// whatever the lines do (a stop request): from monotonic time cutNs on, a read
// takes no more bytes and ends as at its time-out, a write or inputArrives
// waits no more, and waits already under way end within PORT_WAIT_SLICE_MS.
// Process-wide because a signal handler sets it; it is lock-free for that.
// NO_PORT_CUT lifts it.
constexpr int64_t NO_PORT_CUT = INT64_MAX;
constexpr int PORT_WAIT_SLICE_MS = 50;
void cutPortWaitsAt(int64_t cutNs);
int64_t portWaitsCutAt();
