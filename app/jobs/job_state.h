#pragma once
// The job state and the process-wide values that the dialog thread and the
// worker share. Each is atomic: the handlers write the port number before the
// state and the state before the worker's event, and the worker reads them
// after its wait.

#include "app/dialog/dialog_services.h"
#include "platform/auto_reset_event.h"

#include <atomic>
#include <string>

enum JobState {
    JOB_IDLE = 0,
    JOB_LIVE_GPS = 1,
    JOB_LOG_STATUS = 2,
    JOB_LOG_DOWNLOAD = 3,
    JOB_LOG_CLEAR = 4,
};

extern std::atomic<JobState> g_jobState;
extern std::atomic<int> g_comPort;                      // -1 until a handler reads the COM box
extern std::atomic<DialogServices*> g_mainDialog;       // null until the dialog initialises
extern std::atomic<AutoResetEvent*> g_workerEvent;      // null until the dialog initialises

// Shortcuts to the main dialog's services, for the handlers and the jobs.
void showText(int controlId, const std::u16string& text);
// A message box with the caption "Achtung" and an OK button.
void showMessage(const std::u16string& text);
