#pragma once
// The dialog's job state: what the dialog thread and the worker share for the
// life of the dialog. Its owner (the dialog process, dialog-driver, a test)
// makes it before the worker starts and keeps it until the process ends; the
// handlers, the worker and the jobs are handed it. The handlers write the
// port number before the state and the state before the worker's event, and
// the worker reads them after its wait.

#include "app/dialog/dialog_services.h"
#include "discovery/probe_workers.h"
#include "nmea/nmea_log.h"
#include "platform/auto_reset_event.h"

#include <atomic>
#include <cstdint>
#include <string>

enum JobState {
    JOB_IDLE = 0,
    JOB_LIVE_GPS = 1,
    JOB_LOG_STATUS = 2,
    JOB_LOG_DOWNLOAD = 3,
    JOB_LOG_CLEAR = 4,
};

struct DialogSession {
    std::atomic<JobState> jobState { JOB_IDLE };
    std::atomic<int> comPort { -1 };          // -1 until a handler reads the COM box
    // Set before the worker starts, then only read.
    DialogServices* mainDialog = nullptr;
    AutoResetEvent workerEvent;               // wakes the worker
    // True while the worker is inside a pass over the jobs. Set before the stop
    // is tested and tested after the stop is set, so that either the worker
    // sees the stop and starts no job, or the end of the process sees it busy
    // and waits.
    std::atomic<bool> workerBusy { false };
    // The stop asked for the end of the process (job_stop.h).
    std::atomic<bool> stopRequested { false };
    std::atomic<int64_t> stopDeadlineNs { 0 };  // monotonic ns; 0 before a request
    // Divides every job's read time-out; 1 in the program. dialog-driver sets
    // it from its command line, before the worker starts, so that tests run
    // time-out paths quickly.
    int timeoutDivisor = 1;
    // The live view's text log: opened at "GPS Start" and closed at "GPS
    // Stop" on the dialog thread, written by the live view on the worker.
    NmeaLog nmeaLog;
    // The device probes of the first contacts, used by the worker only: at
    // most one per device under way, however often a job starts.
    ProbeWorkers probes;
};

// Shortcuts to the main dialog's services, for the handlers and the jobs.
void showText(DialogSession& session, int controlId, const std::u16string& text);
// A message box with the caption "Achtung" and an OK button.
void showMessage(DialogSession& session, const std::u16string& text);
