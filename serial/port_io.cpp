// Reading and writing the open port under its time-outs. Every byte may wait
// the read time-out; a write of n bytes may take 1000 ms + 1000 ms per byte.
#include "serial/serial_port.h"
#include "platform/monotonic_clock.h"
#include "serial/port_timeouts.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerS = 1000000000;
// A byte on the line: start bit, 8 data bits, stop bit.
constexpr int64_t kBitsPerByte = 10;

// Bytes waiting in the port's input queue; 0 when it cannot tell.
int waitingBytes(int fd)
{
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? count : 0;
}

// Lets up to wanted bytes gather in the input queue, so that a burst is taken
// in a few large reads instead of a wake-up for every byte or two. Sleeps only
// as long as the missing bytes take on the line at the port's baud rate, at
// most limitNs and never past deadlineNs; not at all when they are waiting.
// Bytes never come faster than the line carries them, so the sleep delays no
// byte's read beyond its arrival.
// Returns when the newest waiting byte came, as far as can be told: now when
// the line kept pace with the sleep, else the start of the sleep, which no
// byte that came during it precedes. A time-out counted from there ends no
// later than one counted from the byte itself.
int64_t letBytesGather(int fd, int wanted, int64_t limitNs, int64_t deadlineNs)
{
    const int64_t start = monotonicNowNs();
    const int baud = portBaudRate(fd);
    const int before = waitingBytes(fd);
    const int missing = wanted - before;
    if (missing <= 0 || baud <= 0)
        return start;
    const int64_t byteNs = kBitsPerByte * kNsPerS / baud;
    // At most one second's bytes count: the limit is far below it, and the product stays small.
    const int64_t lineNs = std::min(missing, baud) * byteNs;
    sleepUntil(std::min(start + std::min(lineNs, limitNs), deadlineNs));
    const int64_t end = monotonicNowNs();
    const int came = waitingBytes(fd) - before;
    const bool keptPace = came > 0 && (came + 1) * byteNs >= std::min(end - start, lineNs);
    return keptPace ? end : start;
}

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

// Waits for fd to become ready for events until deadlineNs. 1: ready,
// 0: time ran out (errno ETIMEDOUT), -1: poll failed or the line reported a
// hang-up or error without being ready (errno EBADF or EIO).
int waitReady(int fd, short events, int64_t deadlineNs)
{
    for (;;) {
        int waitMs = sliceUntil(deadlineNs);
        if (waitMs == 0) {
            errno = ETIMEDOUT;
            return 0;
        }
        struct pollfd entry = {fd, events, 0};
        int ready = poll(&entry, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (ready == 0)
            continue;  // the loop re-checks the clock
        // Readable with a hang-up still counts as ready: bytes that arrived
        // before it are read first, and the read then reports the end.
        if (entry.revents & events)
            return 1;
        errno = (entry.revents & POLLNVAL) ? EBADF : EIO;
        return -1;
    }
}

} // namespace

int readBytes(SerialPort port, unsigned char* buffer, int count)
{
    if (port < 0) {
        errno = EBADF;
        return 0;
    }
    if (count <= 0 || buffer == nullptr)
        return 0;
    const int64_t timeoutNs = static_cast<int64_t>(portReadTimeoutMs(port)) * kNsPerMs;
    // When the bytes the next read takes came: each byte's time-out counts from there.
    int64_t arrived = monotonicNowNs();
    int64_t deadline = arrived + timeoutNs;
    int got = 0;
    // With VMIN 0 a terminal's read gives 0 bytes when none is waiting, so
    // only "poll said readable, then nothing came" means the line is gone.
    bool saidReadable = false;
    while (got < count) {
        if (portCutPassed()) {
            errno = ETIMEDOUT;
            break;
        }
        ssize_t n = read(port, buffer + got, static_cast<size_t>(count - got));
        if (n > 0) {
            got += static_cast<int>(n);
            deadline = arrived + timeoutNs;
            saidReadable = false;
            if (got < count)
                arrived = letBytesGather(port, count - got, READ_GATHER_MS * kNsPerMs, deadline);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        bool nothingWaiting = n == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
        if (nothingWaiting && !saidReadable) {
            int ready = waitReady(port, POLLIN, deadline);
            if (ready > 0) {
                saidReadable = true;
                arrived = letBytesGather(port, count - got, READ_GATHER_MS * kNsPerMs, deadline);
                continue;
            }
            if (ready == 0)
                break;
        } else if (nothingWaiting) {
            errno = EIO;  // a hung-up terminal reads as an endless end of file
        }
        // A hung-up or failing line looks like a silent one to the caller: it
        // waits out the time-out, so a caller that reads again does not spin.
        sleepUntilOrCut(deadline);
        break;
    }
    return got;
}

int readBurst(SerialPort port, unsigned char* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr) {
        if (port < 0)
            errno = EBADF;
        return 0;
    }
    // The first byte under the read time-out, with all its rules for a silent
    // or hung-up line; then the rest of the burst in one read.
    if (readBytes(port, buffer, 1) != 1)
        return 0;
    if (capacity == 1)
        return 1;
    const int64_t gatherNs = BURST_GATHER_MS * kNsPerMs;
    letBytesGather(port, capacity - 1, gatherNs, monotonicNowNs() + gatherNs);
    ssize_t n;
    do {
        n = read(port, buffer + 1, static_cast<size_t>(capacity - 1));
    } while (n < 0 && errno == EINTR);
    // Nothing more, or a failing line: the next call meets it under the time-out.
    return 1 + (n > 0 ? static_cast<int>(n) : 0);
}

int writeBytes(SerialPort port, const unsigned char* buffer, int length)
{
    if (port < 0) {
        errno = EBADF;
        return 0;
    }
    if (length <= 0 || buffer == nullptr)
        return 0;
    const int64_t deadline = monotonicNowNs() + (1000 + 1000 * static_cast<int64_t>(length)) * kNsPerMs;
    int done = 0;
    while (done < length) {
        ssize_t n = write(port, buffer + done, static_cast<size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitReady(port, POLLOUT, deadline) > 0)
                continue;
        }
        break;
    }
    return done;
}

bool inputArrives(SerialPort port, int waitMs)
{
    if (port < 0) {
        errno = EBADF;
        return false;
    }
    const int64_t deadline = monotonicNowNs() + static_cast<int64_t>(waitMs > 0 ? waitMs : 0) * kNsPerMs;
    for (;;) {
        if (portCutPassed())
            return false;
        struct pollfd entry = {port, POLLIN, 0};
        int waitMs = sliceUntil(deadline);
        int ready = waitMs == 0 ? 0 : poll(&entry, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && !deadlinePassed(deadline))
            continue;  // a slice ended: the loop re-checks the cut
        if (ready > 0 && (entry.revents & POLLIN) && !(entry.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return true;
        // A hung-up line says nothing more: wait out the time like a silent one.
        if (ready > 0)
            sleepUntilOrCut(deadline);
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
