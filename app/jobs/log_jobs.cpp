#include "app/jobs/log_jobs.h"

#include "app/jobs/job_frame.h"
#include "app/jobs/dialog_session.h"
#include "app/jobs/job_stop.h"
#include "app/resources/resource_ids.h"
#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "platform/c_format.h"
#include "platform/wide_text.h"

namespace {

// What one run of the status job owns.
struct StatusJob {
    LogInfo info {};
    char versionText[VERSION_TEXT_SIZE] {};
};

void resetStatusTexts(DialogSession& session)
{
    showText(session, IDC_LOG_STATS, u"- Points - Bytes");
    showText(session, IDC_STATUS, u"");
}

// Only a complete answer is shown; anything else leaves the reset texts.
void showStatusResults(DialogSession& session, const JobResult& result, const StatusJob& status)
{
    if (result != LOG_OK)
        return;
    showText(session, IDC_LOG_STATS, widen(formatC("%d Points %d Bytes", status.info.pointCount, status.info.byteCount)));
    char line[VERSION_TEXT_SIZE];
    snprintfC(line, sizeof line, "Version: %s", status.versionText);
    showText(session, IDC_STATUS, widen(line));
}

} // namespace

void logStatusJob(DialogSession& session)
{
    StatusJob job;
    JobFrameSteps steps;
    steps.resetTexts = [&session] { resetStatusTexts(session); };
    steps.work = [&job](SerialPort& port) { return queryLogStatus(port, &job.info, job.versionText); };
    steps.showResults = [&session, &job](const JobResult& result) { showStatusResults(session, result, job); };
    runJobFrame(session, steps);
}

// The erase's result is not shown: the frame's texts are all the user sees.
void clearLogJob(DialogSession& session)
{
    JobFrameSteps steps;
    steps.work = [&session](SerialPort& port) {
        return eraseLog(port, [&session] { return !jobStopRequested(session); });
    };
    runJobFrame(session, steps);
}
