#pragma once
// Deadlines on the monotonic clock for the port's reads and writes, so that a
// change of the wall clock never stretches or cuts a time-out.

#include <cstdint>

int64_t monotonicNowNs();
// Milliseconds to pass to poll() to wait until deadlineNs, rounded up so that
// poll never wakes before the deadline; 0 once it has passed.
int pollTimeoutUntil(int64_t deadlineNs);
// Sleeps until deadlineNs; signals do not cut the sleep short. Keeps errno.
void sleepUntil(int64_t deadlineNs);
