/*
 * Sets the stop flag once and derives both the cut of the port waits and the process deadline from
 * one clock reading.
 */
#include "app/jobs/job_stop.h"

#include "app/jobs/dialog_session.h"
#include "platform/monotonic_clock.h"
#include "serial/serial_port.h"

void requestJobStop(DialogSession& session)
{
    int cutMs = session.jobState.load() == JOB_LOG_CLEAR ? ERASE_STOP_CUT_MS : STOP_CUT_MS;
    int64_t cutNs = deadlineAfterMs(cutMs);
    if (session.stopRequested.exchange(true))
        return;
    // The deadline falls 1700 ms after the request, or 4200 ms during an erase.
    session.stopDeadlineNs.store(cutNs + static_cast<int64_t>(STOP_GRACE_MS) * 1000000);
    cutPortWaitsAt(cutNs);
}

bool jobStopRequested(const DialogSession& session)
{
    return session.stopRequested.load();
}

int64_t jobStopDeadlineNs(const DialogSession& session)
{
    return session.stopDeadlineNs.load();
}
