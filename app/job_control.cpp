#include "app/job_control.h"

#include "app/jobs/dialog_settings.h"
#include "app/jobs/download_job.h"
#include "app/jobs/job_state.h"
#include "app/jobs/job_stop.h"
#include "app/jobs/live_gps_job.h"
#include "app/jobs/log_jobs.h"
#include "app/resources/resource_ids.h"
#include "nmea/nmea_log.h"
#include "platform/monotonic_clock.h"
#include "platform/wide_text.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// True while the worker is inside a pass over the jobs. Set before the stop
// is tested and tested after the stop is set, so that either the worker sees
// the stop and starts no job, or beginExit's caller sees it busy and waits.
std::atomic<bool> g_workerBusy { false };

} // namespace

void initMainDialog(DialogServices* dialog)
{
    dialog->setItemText(IDC_COM_PORT, u"6");
    dialog->showOutputFolder(dialogOutputFolder(), false);
    g_mainDialog.store(dialog);
    g_workerEvent.store(new AutoResetEvent);  // lives as long as the process
    std::thread(workerLoop).detach();
}

int dispatchCommand(int controlId)
{
    switch (controlId & 0xFFFF) {
    case IDC_EXIT:
        if (DialogServices* dialog = g_mainDialog.load())
            dialog->endDialog(1);
        break;
    case IDC_GPS_START:
        onGpsStartStop();
        break;
    case IDC_GET_LOG:
        onGetLog();
        break;
    case IDC_GET_LOG_STAT:
        onGetLogStat();
        break;
    case IDC_CLEAR_LOG:
        onClearLog();
        break;
    default:
        break;
    }
    return 1;
}

namespace {

// Reads the COM box into g_comPort; true when it held a number.
bool readComPort()
{
    bool converted = false;
    unsigned value = g_mainDialog.load()->itemUnsigned(IDC_COM_PORT, &converted);
    g_comPort.store(static_cast<int>(value));  // as the box's unsigned value, taken as an int
    return converted;
}

// Steps shared by the logger jobs' handlers, once the state was found idle.
void startLoggerJob(JobState state)
{
    if (!readComPort()) {
        showText(IDC_STATUS, u"COM Port Nummer nicht lesbar!");
        return;
    }
    g_jobState.store(state);
    signalWorker(g_workerEvent.load());
}

} // namespace

void onGetLogStat()
{
    if (g_jobState.load() != JOB_IDLE) {
        showMessage(u"ERROR: Not idle");
        return;
    }
    startLoggerJob(JOB_LOG_STATUS);
}

void onGetLog()
{
    if (g_jobState.load() != JOB_IDLE) {
        showMessage(u"ERROR: Not idle");
        return;
    }
    startLoggerJob(JOB_LOG_DOWNLOAD);
}

void onClearLog()
{
    if (g_jobState.load() != JOB_IDLE) {
        showMessage(u"ERROR: Not idle");
        return;
    }
    int answer = g_mainDialog.load()->messageBox(u"Clear WB-201 Log Memory?", u"Are You Sure?", MB_OKCANCEL);
    if (answer != IDOK) {
        showMessage(u"Cancel");
        return;
    }
    startLoggerJob(JOB_LOG_CLEAR);
}

void onGpsStartStop()
{
    switch (g_jobState.load()) {
    case JOB_LIVE_GPS: {
        bool logWritten = closeNmeaLog();
        showText(IDC_GPS_START, u"GPS Start");
        g_jobState.store(JOB_IDLE);
        // A box, as the view's last line would overwrite the status line.
        if (!logWritten)
            showMessage(NMEA_LOG_WRITE_FAILED_TEXT);
        return;
    }
    case JOB_IDLE:
        break;
    default:
        showMessage(u"ERROR: GET LOG active");
        return;
    }
    if (!readComPort()) {
        showText(IDC_STATUS, u"COM Port Nummer nicht lesbar!");
        return;
    }
    if (g_mainDialog.load()->checkState(IDC_LOGFILE) == BST_CHECKED && !openNmeaLog(dialogOutputFolder()))
        showText(IDC_STATUS, NMEA_LOG_WRITE_FAILED_TEXT);
    showText(IDC_GPS_START, u"GPS Stop");
    g_jobState.store(JOB_LIVE_GPS);
    signalWorker(g_workerEvent.load());
}

void onChooseFolder()
{
    DialogServices* dialog = g_mainDialog.load();
    std::string start = dialogOutputFolder();
    if (start.empty()) {
        char working[PATH_MAX];
        start = getcwd(working, sizeof working) ? working : ".";
    }
    std::string chosen;
    if (!dialog->chooseFolder(start, &chosen) || chosen.empty())
        return;
    std::string error;
    if (!saveDialogOutputFolder(chosen, &error))
        showMessage(fromUtf8(error));
    // What the file now says, whether or not the choice could be saved.
    dialog->showOutputFolder(dialogOutputFolder(), false);
}

void signalWorker(AutoResetEvent* event)
{
    if (event)
        event->set();
}

void workerLoop()
{
    for (;;) {
        // Set before the worker starts, and never reset.
        g_workerEvent.load()->wait();
        g_workerBusy.store(true);
        // Once the process is ending no job starts.
        if (!jobStopRequested() && g_jobState.load() == JOB_LIVE_GPS)
            liveGpsJob();
        if (!jobStopRequested() && g_jobState.load() == JOB_LOG_STATUS)
            logStatusJob();
        if (!jobStopRequested() && g_jobState.load() == JOB_LOG_DOWNLOAD)
            logDownloadJob();
        if (!jobStopRequested() && g_jobState.load() == JOB_LOG_CLEAR)
            clearLogJob();
        g_workerBusy.store(false);
    }
}

void beginExit()
{
    requestJobStop();
}

bool exitMayEnd()
{
    if (!g_workerBusy.load())
        return true;
    int64_t deadline = jobStopDeadlineNs();
    return deadline != 0 && deadlinePassed(deadline);
}

void endProcess(int code)
{
    closeNmeaLog();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
