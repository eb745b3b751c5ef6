// Reading and writing the open port under its time-outs. Every byte may wait
// the read time-out; a write of n bytes may take 1000 ms + 1000 ms per byte.
#include "serial/serial_port.h"

#include "platform/monotonic_clock.h"
#include "serial/line_pace.h"
#include "serial/port_state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int64_t kNsPerMs = 1000000;

// Lock-free, so that a signal handler may set it.
std::atomic<int64_t> g_portCutNs { NO_PORT_CUT };
static_assert(std::atomic<int64_t>::is_always_lock_free);

bool portCutPassed()
{
    int64_t cut = g_portCutNs.load();
    return cut != NO_PORT_CUT && monotonicNowNs() >= cut;
}

// The poll() time-out towards deadlineNs: never past the cut, and short
// enough that a cut set meanwhile by another thread is seen soon.
int sliceUntil(int64_t deadlineNs)
{
    return std::min(pollTimeoutUntil(std::min(deadlineNs, g_portCutNs.load())), PORT_WAIT_SLICE_MS);
}

// sleepUntil, ending early at the cut.
void sleepUntilOrCut(int64_t deadlineNs)
{
    for (;;) {
        int64_t until = std::min(deadlineNs, g_portCutNs.load());
        if (deadlinePassed(until))
            return;
        sleepUntil(std::min(until, monotonicNowNs() + PORT_WAIT_SLICE_MS * kNsPerMs));
    }
}

// Bytes waiting in the port's input queue; 0 when it cannot tell.
int waitingBytes(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

// Lets up to wanted bytes gather in the input queue, so that a burst is taken
// in a few large reads instead of a wake-up for every byte or two. Sleeps as
// long as the line's pace says (gatherSleepNs), never past deadlineNs, not at
// all when the bytes are waiting or the line has no baud, and learns the pace
// from what came. Returns when the newest waiting byte came, as far as can be
// told: now when the line kept pace with the sleep, else the start of the
// sleep, which no byte that came during it precedes. A time-out counted from
// there ends no later than one counted from the byte itself.
int64_t letBytesGather(PortState& state, int wanted, int64_t deadlineNs)
{
    const int64_t start = monotonicNowNs();
    const int before = waitingBytes(state.fd);
    const int missing = wanted - before;
    if (missing <= 0 || state.baudRate <= 0)
        return start;
    const int64_t sleepNs = gatherSleepNs(state.pace, missing, state.baudRate);
    sleepUntilOrCut(std::min(start + sleepNs, deadlineNs));
    const int64_t end = monotonicNowNs();
    const int came = waitingBytes(state.fd) - before;
    const int64_t slept = end - start;
    state.pace = learnPace(state.pace, missing, came, slept, state.baudRate);
    // The line kept pace when what came, at the baud, fills the sleep.
    const int64_t byteNs = baudByteNs(state.baudRate);
    const bool keptPace = came > 0 && (came + 1) * byteNs >= std::min(slept, int64_t { missing } * byteNs);
    return keptPace ? end : start;
}

// The errors of a read or write that mean the line is gone, not just silent.
bool meansLineGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == ECONNRESET || error == EPIPE
        || error == ENOTCONN || error == EHOSTDOWN || error == EHOSTUNREACH || error == ETIMEDOUT
        || error == ECONNABORTED || error == EBADF;
}

void markLost(PortState& state, int error)
{
    state.lost = true;
    errno = error;
}

// Waits for the port to become ready for events until deadlineNs, serving
// the socket's keeper meanwhile. 1: ready (or the line reported its end,
// which the next read or write meets), 0: time ran out or the waits were cut
// (errno ETIMEDOUT), -1: poll failed or the keeper ended the link (marked lost).
int waitReady(PortState& state, short events, int64_t deadlineNs)
{
    for (;;) {
        int waitMs = sliceUntil(deadlineNs);
        if (waitMs == 0) {
            errno = ETIMEDOUT;
            return 0;
        }
        const KeeperWatch keeper = state.keeper ? state.keeper->watch() : KeeperWatch {};
        const bool watching = keeper.fd >= 0;
        if (watching && keeper.dueNs != INT64_MAX)
            waitMs = std::min(waitMs, pollTimeoutUntil(keeper.dueNs));
        struct pollfd entries[2] = {{state.fd, events, 0}, {keeper.fd, keeper.events, 0}};
        int ready = poll(entries, watching ? 2 : 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (watching && (entries[1].revents != 0 || deadlinePassed(keeper.dueNs)) && !state.keeper->serve()) {
            markLost(state, ECONNRESET);
            return -1;
        }
        const struct pollfd& entry = entries[0];
        if (entry.revents == 0)
            continue;  // the loop re-checks the clock and the cut
        if (entry.revents & POLLNVAL) {
            markLost(state, EBADF);
            return -1;
        }
        // Readable with a hang-up still counts as ready: bytes that arrived
        // before it are read first, and the read then reports the end.
        if (entry.revents & (events | POLLHUP | POLLERR))
            return 1;
    }
}

// One read of what is waiting, at most count bytes, straight from the line:
// > 0 bytes, 0 nothing waiting now, -1 the line is gone (marked lost).
ssize_t readWaiting(PortState& state, unsigned char* buffer, std::size_t count)
{
    for (;;) {
        ssize_t n = read(state.fd, buffer, count);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n == 0) {
            // A socket's end of file is the other end closing. A terminal with
            // VMIN 0 reads 0 when nothing waits; the caller asks poll.
            if (state.transport == PortTransport::Socket) {
                markLost(state, ECONNRESET);
                return -1;
            }
            return 0;
        }
        if (meansLineGone(errno))
            markLost(state, errno);
        return -1;
    }
}

// Whether a line that read nothing has hung up: a terminal then reads as an
// endless end of file, and only poll tells it from one with nothing waiting.
bool terminalHungUp(PortState& state)
{
    struct pollfd entry = {state.fd, POLLIN, 0};
    int ready = poll(&entry, 1, 0);
    return ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Takes up to count bytes read ahead before.
int takeAhead(PortState& state, unsigned char* buffer, int count)
{
    int n = static_cast<int>(std::min<std::size_t>(bytesAhead(state), static_cast<std::size_t>(count)));
    std::memcpy(buffer, state.ahead.data() + state.aheadNext, static_cast<std::size_t>(n));
    state.aheadNext += static_cast<std::size_t>(n);
    return n;
}

// One read of what is waiting into the read-ahead bytes, which must be all
// taken: as readWaiting.
ssize_t readAhead(PortState& state)
{
    ssize_t n = readWaiting(state, state.ahead.data(), state.ahead.size());
    state.aheadNext = 0;
    state.aheadEnd = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

// One read for a reader that wants count more bytes into buffer: a large
// count straight into it, a small one through the read-ahead bytes, so that
// a line read a byte at a time still costs one system call per burst.
ssize_t readFor(PortState& state, unsigned char* buffer, int count)
{
    if (static_cast<std::size_t>(count) >= state.ahead.size() / 2)
        return readWaiting(state, buffer, static_cast<std::size_t>(count));
    ssize_t n = readAhead(state);
    return n > 0 ? takeAhead(state, buffer, count) : n;
}

} // namespace

int readBytes(SerialPort& port, unsigned char* buffer, int count)
{
    PortState* state = PortInsides::of(port);
    if (!state) {
        errno = EBADF;
        return 0;
    }
    if (count <= 0 || buffer == nullptr)
        return 0;
    if (portCutPassed()) {
        errno = ETIMEDOUT;
        return 0;
    }
    int got = takeAhead(*state, buffer, count);
    if (got == count)
        return got;
    const int64_t timeoutNs = static_cast<int64_t>(state->readTimeoutMs) * kNsPerMs;
    // When the bytes the next read takes came: each byte's time-out counts from there.
    int64_t arrived = monotonicNowNs();
    int64_t deadline = arrived + timeoutNs;
    while (got < count && !state->lost) {
        if (portCutPassed()) {
            errno = ETIMEDOUT;
            break;
        }
        ssize_t n = readFor(*state, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<int>(n);
            deadline = arrived + timeoutNs;
            if (got < count)
                arrived = letBytesGather(*state, count - got, deadline);
            continue;
        }
        if (n < 0)
            break;
        // A terminal that hung up reads as an endless end of file; poll says which.
        if (terminalHungUp(*state)) {
            markLost(*state, EIO);
            break;
        }
        if (waitReady(*state, POLLIN, deadline) <= 0)
            break;
    }
    return got;
}

int writeBytes(SerialPort& port, const unsigned char* buffer, int length)
{
    PortState* state = PortInsides::of(port);
    if (!state) {
        errno = EBADF;
        return 0;
    }
    if (length <= 0 || buffer == nullptr)
        return 0;
    if (state->lost) {
        errno = EIO;
        return 0;
    }
    const int64_t deadline = monotonicNowNs() + (1000 + 1000 * static_cast<int64_t>(length)) * kNsPerMs;
    int done = 0;
    while (done < length) {
        const void* from = buffer + done;
        const std::size_t left = static_cast<std::size_t>(length - done);
        ssize_t n = state->transport == PortTransport::Socket ? send(state->fd, from, left, MSG_NOSIGNAL)
                                                               : write(state->fd, from, left);
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitReady(*state, POLLOUT, deadline) > 0)
                continue;
            break;
        }
        if (n < 0 && meansLineGone(errno))
            markLost(*state, errno);
        break;
    }
    return done;
}

bool discardInput(SerialPort& port)
{
    PortState* state = PortInsides::of(port);
    if (!state) {
        errno = EBADF;
        return false;
    }
    state->aheadNext = state->aheadEnd = 0;
    if (state->transport == PortTransport::Terminal)
        return tcflush(state->fd, TCIFLUSH) == 0;
    // A socket has no queue to flush: read what waits and drop it.
    unsigned char sink[512];
    for (;;) {
        ssize_t n = readWaiting(*state, sink, sizeof sink);
        if (n == 0)
            return true;
        if (n < 0)
            return !state->lost;
    }
}

bool inputArrives(SerialPort& port, int waitMs)
{
    PortState* state = PortInsides::of(port);
    if (!state) {
        errno = EBADF;
        return false;
    }
    if (portCutPassed())
        return false;
    if (bytesAhead(*state) > 0)
        return true;
    if (state->lost)
        return false;
    const int64_t deadline = monotonicNowNs() + static_cast<int64_t>(waitMs > 0 ? waitMs : 0) * kNsPerMs;
    for (;;) {
        if (portCutPassed())
            return false;
        // Read ahead what comes, so that an end of file or hang-up is seen
        // here and not only by the next read.
        ssize_t n = readAhead(*state);
        if (n > 0)
            return true;
        if (n < 0)
            return false;
        if (terminalHungUp(*state)) {
            markLost(*state, EIO);
            return false;
        }
        if (waitMs <= 0 || deadlinePassed(deadline) || waitReady(*state, POLLIN, deadline) <= 0)
            return false;
    }
}

void cutPortWaitsAt(int64_t cutNs)
{
    g_portCutNs.store(cutNs);
}

int64_t portWaitsCutAt()
{
    return g_portCutNs.load();
}
