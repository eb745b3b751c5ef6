#pragma once
// An auto-reset event: set() wakes one wait(); signals given while nobody
// waits leave exactly one pending wake-up.

#include <condition_variable>
#include <mutex>

class AutoResetEvent {
public:
    // Marks the event signalled and wakes one waiter.
    void set();
    // Blocks until the event is signalled, then resets it.
    void wait();
    // As wait(), but gives up after timeoutMs; true when signalled, false on time-out.
    bool waitFor(int timeoutMs);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_ = false;
};
