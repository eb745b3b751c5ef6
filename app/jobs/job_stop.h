#pragma once
// A stop asked of the running job for the end of the process ("Exit",
// closing the window, SIGTERM, SIGHUP). The job notices it at its next safe
// point: a download before its next block (its unfinished file removed), an
// erase before it is sent (one already sent is let finish), the live view at
// its next line; a job that logged in still logs out. Soon after the request
// no wait on the line goes on (cutPortWaitsAt), so no line can hold the job,
// and at the deadline the process ends whatever the job does.

#include <cstdint>

struct DialogSession;

// From the request, how long the job may still wait on the line: enough for
// a block in flight at 57600 baud (0.7 s) and its two reply lines.
constexpr int STOP_CUT_MS = 1000;
// During "Clear Log": an erase already sent gets its reply's whole read time-out.
constexpr int ERASE_STOP_CUT_MS = 3500;
// After the cut, the time left to log out and close the port.
constexpr int STOP_GRACE_MS = 700;

// Any thread but the worker; the first call counts, later ones change
// nothing. Only atomics and the clock: safe in a signal handler.
void requestJobStop(DialogSession& session);
bool jobStopRequested(const DialogSession& session);
// The monotonic time (ns) by which the process ends; 0 before a request.
int64_t jobStopDeadlineNs(const DialogSession& session);
