/*
 * Checks that signals do not pile up, since two sets leave one wake-up that the first wait uses
 * up, and that a signal for another thread is not lost.
 */
#include "platform/auto_reset_event.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(AutoResetEvent, SignalsWhileBusyLeaveOneWakeUp)
{
    AutoResetEvent event;
    event.set();
    event.set();
    EXPECT_TRUE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(10));
}

TEST(AutoResetEvent, WakesAWaitingThreadWithoutLosingTheSignal)
{
    AutoResetEvent event;
    std::atomic<int> wakeUps { 0 };
    std::thread waiter([&] {
        for (int i = 0; i < 100; ++i) {
            event.wait();
            ++wakeUps;
        }
    });
    for (int i = 0; i < 100; ++i) {
        event.set();
        // Waiting for the count to pass i keeps two signals from merging into one wake-up, which
        // would leave the waiter blocked and join hanging.
        while (wakeUps.load() == i)
            std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(wakeUps.load(), 100);
}

} // namespace
