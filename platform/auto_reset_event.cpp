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

int AutoResetEvent::wait()
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return signalled_; });
    signalled_ = false;
    return 1;
}

int AutoResetEvent::waitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; }))
        return 0;
    signalled_ = false;
    return 1;
}
