#pragma once
// The main dialog's logic without its widgets: initialisation, command
// dispatch, the four button handlers and the worker thread, all over the
// dialog's session (dialog_session.h), which the caller owns.

#include "app/dialog/dialog_services.h"
#include "app/jobs/dialog_session.h"

// Dialog initialisation: COM box 6, the output folder line, the session's
// main dialog, then the worker thread (detached; it lives as long as the
// process, so the session must too).
void initMainDialog(DialogSession& session, DialogServices* dialog);

// Runs the command of a control id; returns 1 (handled) whatever the id.
int dispatchCommand(DialogSession& session, int controlId);

void onGpsStartStop(DialogSession& session);
void onGetLogStat(DialogSession& session);
void onGetLog(DialogSession& session);
void onClearLog(DialogSession& session);
// The "…" of the folder line: the folder chooser, its answer saved as the
// output folder, the line shown anew.
void onChooseFolder(DialogSession& session);

void signalWorker(AutoResetEvent* event);
// The worker thread: waits for the session's event and runs the job the state names.
void workerLoop(DialogSession& session);

// The end of the process asked for ("Exit", closing the window, SIGTERM,
// SIGHUP): the running job is asked to stop (see job_stop.h) and no message
// box is shown from now on. Dialog thread; later calls change nothing.
void beginExit(DialogSession& session);
// True once the process may end after beginExit: no job runs, or the stop's
// deadline has passed. The dialog keeps handling the worker's calls until then.
bool exitMayEnd(const DialogSession& session);

// Ends the process at once with code, whatever the worker is doing: an open
// text log is flushed and closed first, standard output flushed. Never returns.
[[noreturn]] void endProcess(DialogSession& session, int code);
