/*
 * Expresses deadlines as absolute CLOCK_MONOTONIC nanoseconds, so that an interrupted wait can go
 * on against the same number.
 */
#include "platform/monotonic_clock.h"

#include <cerrno>
#include <climits>
#include <ctime>

int64_t monotonicNowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t monotonicNowMs()
{
    return monotonicNowNs() / 1000000;
}

int64_t deadlineAfterMs(int64_t timeoutMs)
{
    return monotonicNowNs() + (timeoutMs > 0 ? timeoutMs : 0) * 1000000;
}

bool deadlinePassed(int64_t deadlineNs)
{
    return monotonicNowNs() >= deadlineNs;
}

int pollTimeoutUntil(int64_t deadlineNs)
{
    int64_t left = deadlineNs - monotonicNowNs();
    if (left <= 0)
        return 0;
    // 1 ns left becomes 1 ms, and 1000001 ns become 2 ms.
    int64_t ms = (left + 999999) / 1000000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void sleepUntil(int64_t deadlineNs)
{
    int saved = errno;
    struct timespec until;
    until.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    until.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    // The deadline is absolute, so an interrupted sleep restarts with the same value and adds no
    // extra time.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    errno = saved;
}
