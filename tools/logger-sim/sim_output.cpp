#include "tools/logger-sim/sim_output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace {

// Below this a paced write waits to gather a few milliseconds' worth of bytes.
const double WRITE_SLICE_SECONDS = 0.002;

// Rounding must not move a byte that is due exactly at a piece's end into the next piece.
const double TIME_EPSILON = 1e-9;

// The moment up to which bytes may go out at now: now itself, or the end of the last whole piece.
double paceEnd(const OutputQueue& queue, double now)
{
    if (queue.pieceSeconds <= 0.0)
        return now;
    double pieces = std::floor((now - queue.burstStart) / queue.pieceSeconds + TIME_EPSILON);
    return queue.burstStart + pieces * queue.pieceSeconds;
}

} // namespace

std::size_t pendingBytes(const OutputQueue& queue)
{
    return queue.data.size() - queue.head;
}

void enqueueOutput(OutputQueue* queue, const std::string& bytes, double now)
{
    if (bytes.empty())
        return;
    if (pendingBytes(*queue) == 0) {
        // An idle line saves no time for later: a new burst starts now.
        queue->data.clear();
        queue->head = 0;
        queue->burstStart = now;
        queue->burstSent = 0;
    }
    queue->data += bytes;
}

void clearOutput(OutputQueue* queue)
{
    queue->data.clear();
    queue->head = 0;
    queue->burstSent = 0;
}

std::size_t writableBytes(const OutputQueue& queue, double now)
{
    std::size_t pending = pendingBytes(queue);
    if (queue.bytesPerSecond <= 0.0)
        return pending;
    // A byte is on the line once its ten bit times have passed.
    double elapsed = paceEnd(queue, now) - queue.burstStart;
    long long due = static_cast<long long>(std::floor(elapsed * queue.bytesPerSecond + TIME_EPSILON)) - queue.burstSent;
    if (due <= 0)
        return 0;
    return static_cast<std::size_t>(std::min<long long>(due, static_cast<long long>(pending)));
}

double nextWriteTime(const OutputQueue& queue, double now)
{
    std::size_t pending = pendingBytes(queue);
    if (pending == 0 || queue.bytesPerSecond <= 0.0)
        return now;
    if (queue.pieceSeconds > 0.0) {
        // The end of the piece in which the next byte becomes due.
        double nextByteDue = static_cast<double>(queue.burstSent + 1) / queue.bytesPerSecond;
        double pieces = std::ceil(nextByteDue / queue.pieceSeconds - TIME_EPSILON);
        return queue.burstStart + pieces * queue.pieceSeconds;
    }
    long long slice = std::max<long long>(1, static_cast<long long>(queue.bytesPerSecond * WRITE_SLICE_SECONDS));
    long long wanted = std::min<long long>(slice, static_cast<long long>(pending));
    return queue.burstStart + static_cast<double>(queue.burstSent + wanted) / queue.bytesPerSecond;
}

int flushOutput(OutputQueue* queue, int fd, double now)
{
    std::size_t count = writableBytes(*queue, now);
    while (count > 0) {
        ssize_t written = write(fd, queue->data.data() + queue->head, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            return -1;
        }
        queue->head += static_cast<std::size_t>(written);
        queue->burstSent += written;
        queue->lastWrite = now;
        count -= static_cast<std::size_t>(written);
    }
    if (pendingBytes(*queue) == 0) {
        queue->data.clear();
        queue->head = 0;
    }
    return 0;
}
