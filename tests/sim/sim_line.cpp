/*
 * Plays the host on a terminal link without ever blocking past a deadline. open makes the
 * descriptor raw and non-blocking, so reads return at once and poll does the waiting. readFor,
 * readCount, readLine and readReply build on readByte, while readPieces and readUntilHangUp poll
 * and read themselves because they need the size of a single read or the hang-up event. alive_ is
 * set by open and cleared by readByte or readUntilHangUp when the far side is gone, which tells a
 * hang-up from a time-out.
 */
#include "sim_line.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

SimLine::~SimLine()
{
    close();
}

bool SimLine::open(const std::string& path)
{
    // Opening again first releases the old descriptor, so one object can serve many sessions.
    close();
    // O_NOCTTY keeps the port from becoming the controlling terminal of the test.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    struct termios tio;
    if (tcgetattr(fd_, &tio) < 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    alive_ = true;
    return tcsetattr(fd_, TCSANOW, &tio) == 0;
}

void SimLine::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 stored, a further close, such as the one in the destructor, does nothing.
    fd_ = -1;
}

bool SimLine::send(const std::string& text)
{
    // A partial write counts as a failure, and the rest is not retried.
    return fd_ >= 0 && write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int SimLine::readByte(int ms)
{
    struct pollfd p = { fd_, POLLIN, 0 };
    bool hungUp = false;
    for (;;) {
        unsigned char byte;
        // Reading comes before polling, so a byte already waiting is returned even when ms is 0.
        ssize_t n = read(fd_, &byte, 1);
        if (n == 1)
            return byte;
        // With VMIN and VTIME 0 an empty read gives 0, so only poll tells a hang-up;
        // after one, a last read takes what is still waiting.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || hungUp) {
            alive_ = false;
            return -1;
        }
        int ready = poll(&p, 1, ms);
        // A time-out leaves alive_ as it is.
        if (ready == 0)
            return -1;
        if (p.revents & (POLLHUP | POLLERR))
            hungUp = true;
    }
}

std::string SimLine::readFor(int ms)
{
    std::string text;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still come out right. From 10.9 s to 11.1 s it
        // is 1000 - 800 = 200 ms.
        long left = ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0)
            return text;
        int byte = readByte(static_cast<int>(left));
        if (byte < 0) {
            // After a hang-up readByte returns at once, so going on would spin until the deadline.
            // After a time-out the next round finds no time left.
            if (!alive_)
                return text;
            continue;
        }
        text += static_cast<char>(byte);
    }
}

std::string SimLine::readCount(std::size_t count, int ms)
{
    std::string text;
    while (text.size() < count) {
        // The wait starts anew for each byte, so the whole call may take up to count times ms.
        int byte = readByte(ms);
        if (byte < 0)
            break;
        text += static_cast<char>(byte);
    }
    return text;
}

std::string SimLine::readLine(int ms)
{
    std::string text;
    for (;;) {
        int byte = readByte(ms);
        if (byte < 0)
            return text;
        text += static_cast<char>(byte);
        if (byte == '\n')
            return text;
    }
}

std::string SimLine::readReply(int ms)
{
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto left = [&start, ms]() {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long gone = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        // Held at 0, because poll takes a negative time-out as waiting without end.
        return static_cast<int>(ms - gone > 0 ? ms - gone : 0);
    };
    int byte;
    do {
        byte = left() > 0 ? readByte(left()) : -1;
        if (byte < 0)
            return std::string();
    } while (byte != '@');
    std::string text = "@";
    for (;;) {
        byte = left() > 0 ? readByte(left()) : -1;
        // With CR LF the line feed stays unread. The next readReply skips it on its way to '@',
        // but a readFor in between returns it.
        if (byte < 0 || byte == '\n' || byte == '\r')
            return text;
        text += static_cast<char>(byte);
    }
}

std::vector<std::string> SimLine::readPieces(std::size_t count, int ms)
{
    std::vector<std::string> pieces;
    std::size_t total = 0;
    char buffer[65536];
    while (total < count) {
        struct pollfd p = { fd_, POLLIN, 0 };
        if (poll(&p, 1, ms) <= 0)
            break;
        // One read takes all that is waiting, up to the buffer size, so a piece larger than
        // expected means the reader woke late.
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        pieces.emplace_back(buffer, static_cast<std::size_t>(n));
        total += static_cast<std::size_t>(n);
    }
    return pieces;
}

HangUpSeen SimLine::readUntilHangUp(int ms)
{
    HangUpSeen seen;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char buffer[4096];
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        struct pollfd p = { fd_, POLLIN, 0 };
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return seen;
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            // Bytes are taken before the hang-up is looked at, since POLLHUP can be reported while
            // data is still waiting.
            seen.arrived.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // An empty read without POLLHUP is no end yet, so the loop polls again for the time that
        // is left.
        if (!(p.revents & POLLHUP))
            continue;
        seen.pollHup = true;
        alive_ = false;
        seen.writeFails = write(fd_, "\n", 1) < 0 && errno == EIO;
        return seen;
    }
}

bool nmeaChecksumValid(const std::string& sentence)
{
    std::size_t star = sentence.find('*');
    // Two characters must follow the star. "$A*41" has its star at 2 and size 5, so 2 + 3 just
    // fits, and the XOR of "A" alone is 41. Text after the two digits is not looked at.
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 > sentence.size())
        return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", sum);
    return sentence.compare(star + 1, 2, expected) == 0;
}
