#pragma once
// The main dialog's logic without its widgets: initialisation, command
// dispatch, the four button handlers and the worker thread.

#include "app/dialog/dialog_services.h"
#include "platform/auto_reset_event.h"

// Dialog initialisation: COM box 6, the output folder line, g_mainDialog,
// g_workerEvent, then the worker thread (detached; it lives as long as the
// process).
void initMainDialog(DialogServices* dialog);

// Runs the command of a control id; returns 1 (handled) whatever the id.
int dispatchCommand(int controlId);

void onGpsStartStop();
void onGetLogStat();
void onGetLog();
void onClearLog();
// The "…" of the folder line: the folder chooser, its answer saved as the
// output folder, the line shown anew.
void onChooseFolder();

void signalWorker(AutoResetEvent* event);
// The worker thread: waits for its event and runs the job the state names.
void workerLoop();

// The end of the process asked for ("Exit", closing the window, SIGTERM,
// SIGHUP): the running job is asked to stop (see job_stop.h) and no message
// box is shown from now on. Dialog thread; later calls change nothing.
void beginExit();
// True once the process may end after beginExit: no job runs, or the stop's
// deadline has passed. The dialog keeps handling the worker's calls until then.
bool exitMayEnd();

// Ends the process at once with code, whatever the worker is doing: an open
// text log is flushed and closed first, standard output flushed. Never returns.
[[noreturn]] void endProcess(int code);
