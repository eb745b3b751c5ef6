#pragma once
// The master side of a pseudo-terminal whose slave stands in for a COM port:
// the slave is linked as COM<n> into a port folder, the test reads and writes
// the master.

#include "serial/serial_port.h"
#include "tests/support/test_support.h"

#include <cstddef>
#include <string>

class PtyLink {
public:
    // For writeAll: keep waiting however long the line takes nothing.
    static constexpr int WAIT_ON = -1;

    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens a master and links its slave as folder/COM<com>; false when either fails.
    bool open(const std::string& folder, int com);
    int master() const { return master_; }
    const std::string& slavePath() const { return slave_; }
    // From now on a write never blocks; writeAll waits for room instead.
    void setNonBlocking();

    // Writes all of bytes; false on an error, or when the line takes nothing
    // for stallMs (with WAIT_ON it waits on).
    bool writeAll(const std::string& bytes, int stallMs);
    // Appends up to maxBytes of what arrives within waitMs; false when nothing came.
    bool readSome(std::string* into, int waitMs, std::size_t maxBytes = 4096);
    // Hangs the line up: the master goes away.
    void hangUp();

private:
    int master_ = -1;
    std::string slave_;
};

// hovi's end of a pseudo-terminal: the slave linked as COM<com> in a
// temporary port folder (HOVI_PORT_DIR pointing at it) and opened through
// openPort at 57600 baud; the test speaks through link(). The destructor
// closes the port, hangs the line up and unsets HOVI_PORT_DIR.
class PortOnPty {
public:
    PortOnPty() = default;
    ~PortOnPty();
    PortOnPty(const PortOnPty&) = delete;
    PortOnPty& operator=(const PortOnPty&) = delete;

    // False when the link or the open fails.
    bool open(int com, int readTimeoutMs);
    SerialPort& port() { return port_; }
    PtyLink& link() { return link_; }

private:
    TempDir ports_;
    PtyLink link_;
    SerialPort port_;
};

// Cuts the first line (up to '\n', which is dropped) off pending into line;
// false while pending holds no whole line.
bool takeLine(std::string* pending, std::string* line);
