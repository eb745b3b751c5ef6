#pragma once
// Bytes waiting to go out on the line, optionally paced at a baud rate.

#include <cstddef>
#include <string>

struct OutputQueue {
    std::string data;
    std::size_t head = 0;          // bytes of data already written
    double bytesPerSecond = 0.0;   // 0: unpaced
    // Paced bytes go out only at the ends of pieces this long, counted from the
    // start of the burst, each with the bytes due by then; 0: whenever a few are due.
    double pieceSeconds = 0.0;
    // Pacing follows a schedule from the start of the current burst, so that
    // rounding and wake-up delays never add up over a long transfer.
    double burstStart = 0.0;
    long long burstSent = 0;
    double lastWrite = -1e9;       // when bytes last went out
};

std::size_t pendingBytes(const OutputQueue& queue);
void enqueueOutput(OutputQueue* queue, const std::string& bytes, double now);
void clearOutput(OutputQueue* queue);
// How many bytes may be written at now (all pending ones when unpaced).
std::size_t writableBytes(const OutputQueue& queue, double now);
// When the next worthwhile write is due; now or earlier when one is due already.
double nextWriteTime(const OutputQueue& queue, double now);
// Writes what is due to fd (non-blocking); returns -1 on a hard write error, else 0.
int flushOutput(OutputQueue* queue, int fd, double now);
