#pragma once
// What a port is made of, and the way into it. Only the port's own files in
// serial/ include this: everyone else has the port's functions
// (tests/layout/check_port_insides.cmake holds the rule).

#include "serial/line_pace.h"
#include "serial/serial_port.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

// Bytes read ahead of the port's users: one read takes what is waiting, and
// the line readers and readBytes take from here first.
constexpr std::size_t PORT_READ_AHEAD = 4096;

struct PortState {
    PortTransport transport = PortTransport::Terminal;
    int fd = -1;
    int baudRate = 0;       // 0 for a socket: the radio sets the pace
    int readTimeoutMs = 0;
    bool lost = false;      // the line reported that it is gone
    LinePace pace;          // what the reads have seen of the line's speed
    std::array<unsigned char, PORT_READ_AHEAD> ahead {};
    std::size_t aheadNext = 0;  // the first byte not taken yet
    std::size_t aheadEnd = 0;   // one past the last byte read
    std::unique_ptr<SocketKeeper> keeper;
};

// How many bytes are read ahead and not taken yet.
inline std::size_t bytesAhead(const PortState& state)
{
    return state.aheadEnd - state.aheadNext;
}

// The way into a port, for the files that make and work it.
struct PortInsides {
    static SerialPort made(std::unique_ptr<PortState> state) { return SerialPort(std::move(state)); }
    // Null for a port that is not open.
    static PortState* of(const SerialPort& port) { return port.state_.get(); }
};
