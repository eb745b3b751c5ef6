/*
 * Plays the device at the far end of a serial line through a pseudo-terminal. PtyLink owns the
 * master descriptor and links the slave under a COM name; PortOnPty puts such a link in a
 * temporary folder, points HOVI_PORT_DIR there and opens the port on it. Bytes written to the
 * master arrive at the port and the other way round, and takeLine cuts what was read into lines.
 * open() must succeed before anything is read or written.
 */
#include "tests/support/pty_link.h"

#include "serial/port_open.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often writeAll looks again for room when it waits on.
constexpr int WAIT_ON_POLL_MS = 100;

} // namespace

PtyLink::~PtyLink()
{
    hangUp();
}

bool PtyLink::open(const std::string& folder, int com)
{
    hangUp();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return false;
    // ptsname_r: links may be opened by two threads at once.
    char slave[128];
    if (ptsname_r(master_, slave, sizeof slave) != 0)
        return false;
    slave_ = slave;
    return symlink(slave, (folder + "/COM" + std::to_string(com)).c_str()) == 0;
}

void PtyLink::setNonBlocking()
{
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

bool PtyLink::writeAll(const std::string& bytes, int stallMs)
{
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = write(master_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p { master_, POLLOUT, 0 };
            int ready = poll(&p, 1, stallMs == WAIT_ON ? WAIT_ON_POLL_MS : stallMs);
            // The limit holds for one wait, not for the whole text: with stallMs 500, a line that
            // makes room every 400 ms never fails.
            if (ready <= 0 && stallMs != WAIT_ON)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PtyLink::readSome(std::string* into, int waitMs, std::size_t maxBytes)
{
    pollfd p { master_, POLLIN, 0 };
    // poll also wakes for a hang-up or an error alone; without POLLIN there is nothing to read.
    if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
        return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, maxBytes < sizeof buffer ? maxBytes : sizeof buffer);
    if (n <= 0)
        return false;
    into->append(buffer, static_cast<std::size_t>(n));
    return true;
}

void PtyLink::hangUp()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

PortOnPty::~PortOnPty()
{
    closePort(port_);
    link_.hangUp();
    unsetenv("HOVI_PORT_DIR");
}

bool PortOnPty::open(int com, int readTimeoutMs)
{
    if (!link_.open(ports_.path(), com))
        return false;
    // Set before openPort runs, so that the port is looked for in this folder.
    setenv("HOVI_PORT_DIR", ports_.path().c_str(), 1);
    port_ = openPort(com, 57600, readTimeoutMs);
    return port_.isOpen();
}

bool takeLine(std::string* pending, std::string* line)
{
    // With "ab\ncd" pending, line becomes "ab" and "cd" stays for the next call.
    std::size_t end = pending->find('\n');
    if (end == std::string::npos)
        return false;
    *line = pending->substr(0, end);
    pending->erase(0, end + 1);
    return true;
}
