#pragma once
// An auto-reset event: set() wakes one wait(); signals given while nobody
// waits leave exactly one pending wake-up.

#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    // Marks the event signalled and wakes one waiter.
    void set();
    // Blocks until the event is signalled, then resets it. Returns 1.
    int wait();
    // As wait(), but gives up after timeoutMs; returns 1 when signalled, 0 on time-out.
    int waitFor(int timeoutMs);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_ = false;
};
