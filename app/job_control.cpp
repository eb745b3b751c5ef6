/*
 * Connects the dialog's buttons to the worker thread through the shared session. A handler on the
 * dialog thread checks that the job state allows its command, stores the port number, then the new
 * state, and sets the worker's event; the worker wakes and runs the job that the state names. The
 * state therefore serves both as the order to the worker and as the lock that makes other handlers
 * refuse. Ending goes in steps: beginExit asks for the stop, exitMayEnd is asked until it agrees,
 * and endProcess closes the log and leaves.
 */
#include "app/job_control.h"

#include "app/jobs/dialog_settings.h"
#include "app/jobs/download_job.h"
#include "app/jobs/job_stop.h"
#include "app/jobs/live_gps_job.h"
#include "app/jobs/log_jobs.h"
#include "app/resources/resource_ids.h"
#include "nmea/nmea_log.h"
#include "platform/monotonic_clock.h"
#include "platform/wide_text.h"

#include <climits>
#include <cstdio>
#include <thread>
#include <unistd.h>

void initMainDialog(DialogSession& session, DialogServices* dialog)
{
    dialog->setItemText(IDC_COM_PORT, u"6");
    dialog->showOutputFolder(dialogOutputFolder(), false);
    // A plain pointer, not an atomic: it must be set before the thread starts, as the thread's
    // start is what makes it visible to the worker.
    session.mainDialog = dialog;
    std::thread([&session] { workerLoop(session); }).detach();
}

int dispatchCommand(DialogSession& session, int controlId)
{
    // Only the low 16 bits select the command, so 0x10001 runs the same case as 0x0001.
    switch (controlId & 0xFFFF) {
    case IDC_EXIT:
        if (session.mainDialog)
            session.mainDialog->endDialog(1);
        break;
    case IDC_GPS_START:
        onGpsStartStop(session);
        break;
    case IDC_GET_LOG:
        onGetLog(session);
        break;
    case IDC_GET_LOG_STAT:
        onGetLogStat(session);
        break;
    case IDC_CLEAR_LOG:
        onClearLog(session);
        break;
    default:
        break;
    }
    return 1;
}

namespace {

// Reads the COM box into the session's port number; true when it held a number.
bool readComPort(DialogSession& session)
{
    bool converted = false;
    unsigned value = session.mainDialog->itemUnsigned(IDC_COM_PORT, &converted);
    // Stored even when the text did not convert; the value is then 0, and the callers start no
    // job. A number above INT_MAX turns negative, 4294967295 into -1, and reachComPort leaves
    // negative ports alone.
    session.comPort.store(static_cast<int>(value));  // as the box's unsigned value, taken as an int
    return converted;
}

// Steps shared by the logger jobs' handlers, once the state was found idle.
void startLoggerJob(DialogSession& session, JobState state)
{
    if (!readComPort(session)) {
        showText(session, IDC_STATUS, u"COM Port Nummer nicht lesbar!");
        return;
    }
    // From here on the other handlers find the session busy. The event comes last, so that the
    // woken worker finds both port and state in place.
    session.jobState.store(state);
    signalWorker(&session.workerEvent);
}

} // namespace

void onGetLogStat(DialogSession& session)
{
    // This test and the store in startLoggerJob are separate steps, so two handlers must not run
    // at the same time on different threads.
    if (session.jobState.load() != JOB_IDLE) {
        showMessage(session, u"ERROR: Not idle");
        return;
    }
    startLoggerJob(session, JOB_LOG_STATUS);
}

void onGetLog(DialogSession& session)
{
    if (session.jobState.load() != JOB_IDLE) {
        showMessage(session, u"ERROR: Not idle");
        return;
    }
    startLoggerJob(session, JOB_LOG_DOWNLOAD);
}

void onClearLog(DialogSession& session)
{
    if (session.jobState.load() != JOB_IDLE) {
        showMessage(session, u"ERROR: Not idle");
        return;
    }
    // Asked before the port is read or the state changed, so a cancel leaves the session as it
    // was.
    int answer = session.mainDialog->messageBox(u"Clear WB-201 Log Memory?", u"Are You Sure?", MB_OKCANCEL);
    if (answer != IDOK) {
        showMessage(session, u"Cancel");
        return;
    }
    startLoggerJob(session, JOB_LOG_CLEAR);
}

void onGpsStartStop(DialogSession& session)
{
    // One button both starts and stops: a running live view is stopped here, an idle session goes
    // on to the start below, and a logger job refuses the press.
    switch (session.jobState.load()) {
    case JOB_LIVE_GPS: {
        bool logWritten = closeNmeaLog(&session.nmeaLog);
        showText(session, IDC_GPS_START, u"GPS Start");
        session.jobState.store(JOB_IDLE);
        // A box, as the view's last line would overwrite the status line.
        if (!logWritten)
            showMessage(session, NMEA_LOG_WRITE_FAILED_TEXT);
        return;
    }
    case JOB_IDLE:
        break;
    default:
        showMessage(session, u"ERROR: GET LOG active");
        return;
    }
    if (!readComPort(session)) {
        showText(session, IDC_STATUS, u"COM Port Nummer nicht lesbar!");
        return;
    }
    // The log is opened before the state is stored, so the live job finds it ready. A log that
    // cannot be opened is reported, but the live view starts all the same.
    if (session.mainDialog->checkState(IDC_LOGFILE) == BST_CHECKED && !openNmeaLog(&session.nmeaLog, dialogOutputFolder()))
        showText(session, IDC_STATUS, NMEA_LOG_WRITE_FAILED_TEXT);
    showText(session, IDC_GPS_START, u"GPS Stop");
    session.jobState.store(JOB_LIVE_GPS);
    signalWorker(&session.workerEvent);
}

void onChooseFolder(DialogSession& session)
{
    DialogServices* dialog = session.mainDialog;
    std::string start = dialogOutputFolder();
    // An empty setting means the working folder, and the chooser needs a path to open at; "."
    // stands in when getcwd fails.
    if (start.empty()) {
        char working[PATH_MAX];
        start = getcwd(working, sizeof working) ? working : ".";
    }
    std::string chosen;
    if (!dialog->chooseFolder(start, &chosen) || chosen.empty())
        return;
    std::string error;
    if (!saveDialogOutputFolder(chosen, &error))
        showMessage(session, fromUtf8(error));
    // What the file now says, whether or not the choice could be saved.
    dialog->showOutputFolder(dialogOutputFolder(), false);
}

void signalWorker(AutoResetEvent* event)
{
    if (event)
        event->set();
}

void workerLoop(DialogSession& session)
{
    for (;;) {
        // A wake-up may find nothing to do: if GPS Start and GPS Stop are both pressed before the
        // worker gets here, the state is idle again, no test below matches and the loop waits
        // anew.
        session.workerEvent.wait();
        session.workerBusy.store(true);
        // Once the process is ending no job starts.
        if (!jobStopRequested(session) && session.jobState.load() == JOB_LIVE_GPS)
            liveGpsJob(session);
        // The state is loaded afresh for each test, so a job ordered while the live view was
        // returning can run in this same pass.
        if (!jobStopRequested(session) && session.jobState.load() == JOB_LOG_STATUS)
            logStatusJob(session);
        if (!jobStopRequested(session) && session.jobState.load() == JOB_LOG_DOWNLOAD)
            logDownloadJob(session);
        if (!jobStopRequested(session) && session.jobState.load() == JOB_LOG_CLEAR)
            clearLogJob(session);
        session.workerBusy.store(false);
    }
}

void beginExit(DialogSession& session)
{
    requestJobStop(session);
}

bool exitMayEnd(const DialogSession& session)
{
    if (!session.workerBusy.load())
        return true;
    // A deadline of 0 means no stop was requested, so a busy worker then holds the end back.
    int64_t deadline = jobStopDeadlineNs(session);
    return deadline != 0 && deadlinePassed(deadline);
}

void endProcess(DialogSession& session, int code)
{
    // _exit runs no destructors or exit handlers, which could destroy objects the detached worker
    // still uses. It also flushes no stdio buffers, so the log and both streams are dealt with by
    // hand first.
    closeNmeaLog(&session.nmeaLog);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
