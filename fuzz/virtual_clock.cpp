/*
 * Keeps one process-wide nanosecond count that stands in for CLOCK_MONOTONIC. Each wrapped read of
 * that clock adds a tick and splits the count into seconds and nanoseconds; a wrapped sleep adds
 * the time it would have taken and returns at once. Calls for another clock, or without a time to
 * fill or wait for, go to the real functions.
 */
#include "fuzz/virtual_clock.h"

#include <cerrno>
#include <ctime>

extern "C" int __real_clock_gettime(clockid_t clock, struct timespec* time);
extern "C" int __real_clock_nanosleep(clockid_t clock, int flags, const struct timespec* until, struct timespec* left);

namespace {

// An uptime of a quarter of an hour: far from 0 and from the end of the range.
constexpr int64_t kStartNs = 900'000'000'000;
constexpr int64_t kTickNs = 1000;
constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t g_nowNs = kStartNs;

int64_t nsOf(const struct timespec& time)
{
    return static_cast<int64_t>(time.tv_sec) * kNsPerSecond + time.tv_nsec;
}

} // namespace

void resetVirtualClock()
{
    g_nowNs = kStartNs;
}

void passVirtualTime(int64_t ns)
{
    if (ns > 0)
        g_nowNs += ns;
}

extern "C" int __wrap_clock_gettime(clockid_t clock, struct timespec* time)
{
    if (clock != CLOCK_MONOTONIC || time == nullptr)
        return __real_clock_gettime(clock, time);
    g_nowNs += kTickNs;
    time->tv_sec = static_cast<time_t>(g_nowNs / kNsPerSecond);
    time->tv_nsec = static_cast<long>(g_nowNs % kNsPerSecond);
    return 0;
}

// Returns an error number, as clock_nanosleep does.
extern "C" int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* until, struct timespec* left)
{
    if (clock != CLOCK_MONOTONIC || until == nullptr)
        return __real_clock_nanosleep(clock, flags, until, left);
    // An absolute wait adds only what is left until its moment; one already past gives a negative
    // amount, which passVirtualTime ignores, so the clock never runs back.
    passVirtualTime((flags & TIMER_ABSTIME) ? nsOf(*until) - g_nowNs : nsOf(*until));
    return 0;
}
