#include "app/jobs/job_stop.h"

#include "app/jobs/job_state.h"
#include "platform/monotonic_clock.h"
#include "serial/serial_port.h"

#include <atomic>

namespace {

std::atomic<bool> g_stopRequested { false };
std::atomic<int64_t> g_stopDeadlineNs { 0 };

} // namespace

void requestJobStop()
{
    int cutMs = g_jobState.load() == JOB_LOG_CLEAR ? ERASE_STOP_CUT_MS : STOP_CUT_MS;
    int64_t cutNs = deadlineAfterMs(cutMs);
    if (g_stopRequested.exchange(true))
        return;
    g_stopDeadlineNs.store(cutNs + static_cast<int64_t>(STOP_GRACE_MS) * 1000000);
    cutPortWaitsAt(cutNs);
}

bool jobStopRequested()
{
    return g_stopRequested.load();
}

int64_t jobStopDeadlineNs()
{
    return g_stopDeadlineNs.load();
}
