/*
 * A flag under the mutex carries the signal and the condition variable only prompts a look at it,
 * so a set() before the wait is not lost.
 */
#include "platform/auto_reset_event.h"

#include <chrono>

void AutoResetEvent::set()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = true;
    }
    changed_.notify_one();
}

void AutoResetEvent::wait()
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
}

bool AutoResetEvent::waitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
        return false;
    signalled_ = false;
    return true;
}
