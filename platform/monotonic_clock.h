#pragma once
// Deadlines on the monotonic clock, so that a change of the wall clock never
// stretches or cuts a time-out. The one clock of every wait in hovi.

#include <cstdint>

int64_t monotonicNowNs();
int64_t monotonicNowMs();
// The monotonic time timeoutMs from now, in nanoseconds; a negative
// time-out counts as 0.
int64_t deadlineAfterMs(int64_t timeoutMs);
// True once deadlineNs has come.
bool deadlinePassed(int64_t deadlineNs);
// Milliseconds to pass to poll() to wait until deadlineNs, rounded up so that
// poll never wakes before the deadline; 0 once it has passed.
int pollTimeoutUntil(int64_t deadlineNs);
// Sleeps until deadlineNs; signals do not cut the sleep short. Keeps errno.
void sleepUntil(int64_t deadlineNs);
