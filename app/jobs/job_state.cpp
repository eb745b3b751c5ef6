#include "app/jobs/job_state.h"

#include "app/jobs/job_stop.h"

std::atomic<JobState> g_jobState { JOB_IDLE };
std::atomic<int> g_comPort { -1 };
std::atomic<DialogServices*> g_mainDialog { nullptr };
std::atomic<AutoResetEvent*> g_workerEvent { nullptr };

void showText(int controlId, const std::u16string& text)
{
    if (DialogServices* dialog = g_mainDialog.load())
        dialog->setItemText(controlId, text);
}

// Once the process is ending nobody is left to answer a box.
void showMessage(const std::u16string& text)
{
    if (jobStopRequested())
        return;
    if (DialogServices* dialog = g_mainDialog.load())
        dialog->messageBox(text, u"Achtung", MB_OK);
}
