// Stub.
#include "logger/log_status.h"
#include "app/job_frame.h"
#include "app/job_state.h"
#include "resources/resource_ids.h"
int queryLogInfo(SerialPort, LogInfo*) { return 4; }
int queryVersions(SerialPort, char*) { return 4; }
int queryLogStatus(SerialPort, LogInfo*, char*) { return 4; }
int eraseLog(SerialPort) { return 4; }
void logStatusJob()
{
    static const JobFrameSteps steps { LOGGER_READ_TIMEOUT_MS,
        [] { showText(IDC_LOG_STATS, u"- Points - Bytes"); showText(IDC_STATUS, u""); },
        nullptr, nullptr, nullptr, true, [](SerialPort, void*) { return 0; }, nullptr, true };
    runJobFrame(steps, nullptr);
}
void clearLogJob()
{
    static const JobFrameSteps steps { LOGGER_READ_TIMEOUT_MS, nullptr, nullptr, nullptr, nullptr, true,
        [](SerialPort, void*) { return 0; }, nullptr, true };
    runJobFrame(steps, nullptr);
}
