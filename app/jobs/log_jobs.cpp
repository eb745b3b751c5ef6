#include "app/jobs/log_jobs.h"

#include "app/jobs/job_frame.h"
#include "app/jobs/job_state.h"
#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "platform/c_format.h"
#include "platform/wide_text.h"
#include "resources/resource_ids.h"

namespace {

// What one run of the status job owns.
struct StatusJob {
    LogInfo info {};
    char versionText[VERSION_TEXT_SIZE] {};
};

void resetStatusTexts()
{
    showText(IDC_LOG_STATS, u"- Points - Bytes");
    showText(IDC_STATUS, u"");
}

int queryStatusWork(SerialPort port, void* job)
{
    StatusJob* status = static_cast<StatusJob*>(job);
    return queryLogStatus(port, &status->info, status->versionText);
}

// Only a complete answer is shown; anything else leaves the reset texts.
void showStatusResults(int result, void* job)
{
    if (result != LOG_OK)
        return;
    const StatusJob* status = static_cast<const StatusJob*>(job);
    showText(IDC_LOG_STATS, widen(formatC("%d Points %d Bytes", status->info.pointCount, status->info.byteCount)));
    char line[VERSION_TEXT_SIZE];
    snprintfC(line, sizeof line, "Version: %s", status->versionText);
    showText(IDC_STATUS, widen(line));
}

int eraseWork(SerialPort port, void*)
{
    return eraseLog(port);
}

} // namespace

void logStatusJob()
{
    static const JobFrameSteps steps { LOGGER_READ_TIMEOUT_MS, resetStatusTexts, nullptr, nullptr, nullptr, true,
        queryStatusWork, showStatusResults, true };
    StatusJob job;
    runJobFrame(steps, &job);
}

// The erase's result is not shown: the frame's texts are all the user sees.
void clearLogJob()
{
    static const JobFrameSteps steps { LOGGER_READ_TIMEOUT_MS, nullptr, nullptr, nullptr, nullptr, true,
        eraseWork, nullptr, true };
    runJobFrame(steps, nullptr);
}
