#pragma once
// The fuzz targets' monotonic clock made virtual: the link wraps
// clock_gettime and clock_nanosleep (-Wl,--wrap), so that a wait nothing can
// end (a silent line, a sleep) passes at once and an input costs no real time
// however long it makes the program wait. Only CLOCK_MONOTONIC is virtual;
// every read of it moves it on a microsecond, so that a loop that only
// watches a deadline still reaches it.

#include <cstdint>

// Starts the clock again at the same moment, so that an input runs the same
// way whatever ran before it.
void resetVirtualClock();
// Lets ns nanoseconds pass.
void passVirtualTime(int64_t ns);
