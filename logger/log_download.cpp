// Stub.
#include "logger/log_download.h"
#include "app/job_frame.h"
#include "app/job_state.h"
#include "resources/resource_ids.h"
void showDownloadProgress(int, int, int, int) {}
int downloadLog(SerialPort, LogInfo*, int, ProgressFn) { return 4; }
void logDownloadJob()
{
    static const JobFrameSteps steps { LOGGER_READ_TIMEOUT_MS,
        [] { showText(IDC_LOG_STATS, u"- Points - Bytes"); showText(IDC_DOWNLOAD_RESULT, u""); showText(IDC_STATUS, u""); },
        [] { showText(IDC_DOWNLOAD_RESULT, u""); }, nullptr, nullptr, true,
        [](SerialPort, void*) { return 0; }, nullptr, true };
    runJobFrame(steps, nullptr);
}
