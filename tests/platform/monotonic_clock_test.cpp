// The one clock of every wait: deadlines, poll time-outs and sleeps.

#include "platform/monotonic_clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

namespace {

TEST(MonotonicClock, PollTimeoutRoundsUpAndEndsAtTheDeadline)
{
    const int64_t now = monotonicNowNs();
    // A nanosecond left is still a wait: poll must not wake before the deadline.
    EXPECT_GE(pollTimeoutUntil(now + 10'000'000 + 1), 10);
    EXPECT_LE(pollTimeoutUntil(now + 10'000'000 + 1), 11);
    EXPECT_EQ(pollTimeoutUntil(now - 1), 0);
    EXPECT_EQ(pollTimeoutUntil(INT64_MAX), INT_MAX);
}

TEST(MonotonicClock, DeadlinesComeAfterTheirTime)
{
    const int64_t before = monotonicNowNs();
    const int64_t deadline = deadlineAfterMs(20);
    EXPECT_GE(deadline - before, 20'000'000);
    EXPECT_FALSE(deadlinePassed(deadline));
    sleepUntil(deadline);
    EXPECT_TRUE(deadlinePassed(deadline));
    EXPECT_GE(monotonicNowMs() * 1'000'000 + 1'000'000, deadline);
    // A negative time-out is no time at all.
    EXPECT_TRUE(deadlinePassed(deadlineAfterMs(-5)));
}

TEST(MonotonicClock, SleepKeepsErrno)
{
    errno = EAGAIN;
    sleepUntil(deadlineAfterMs(1));
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace
