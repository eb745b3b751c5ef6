/*
 * Runs the status query and the erase as steps of the common frame. Each job keeps its record on
 * its own stack; the work step fills it on the open port, and the results step reads it after the
 * port is closed. The status job shows its record only on LOG_OK, while the erase job ignores the
 * frame's result and builds its text from the report.
 */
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

#include <optional>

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
    // An empty result, from a failed NMEA check, also compares unequal to LOG_OK.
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
    // The steps hold references to this record, which works because runJobFrame calls them before
    // it returns.
    StatusJob job;
    JobFrameSteps steps;
    steps.resetTexts = [&session] { resetStatusTexts(session); };
    steps.work = [&job](SerialPort& port) { return queryLogStatus(port, &job.info, job.versionText); };
    steps.showResults = [&session, &job](const JobResult& result) { showStatusResults(session, result, job); };
    runJobFrame(session, steps);
}

std::u16string clearLogFailureText(const EraseReport& report)
{
    switch (report.outcome) {
    case EraseOutcome::CONFIRMED:
    case EraseOutcome::STOPPED: return u"";
    case EraseOutcome::LOGIN_REFUSED: return u"Clear Log failed: the logger refused the login";
    case EraseOutcome::LOGIN_TIMEOUT: return u"Clear Log failed: the logger did not answer the login";
    case EraseOutcome::LOGIN_LOST: return u"Clear Log failed: the line was lost during the login";
    case EraseOutcome::POINTERS_LOST: return u"Clear Log failed: the line was lost before the erase";
    case EraseOutcome::NOT_SENT: return u"Clear Log failed: the erase command could not be sent";
    case EraseOutcome::LINE_LOST: return u"Clear Log failed: the line was lost during the erase";
    case EraseOutcome::NOT_EMPTY:
        return widen("Clear Log failed: the logger still holds " + groupedCount(report.pointsAfter.value_or(0))
            + " points");
    // There is no default label, so a new outcome can draw a compiler warning; until it has a text
    // it gets the general one.
    case EraseOutcome::POINTERS_UNREAD:
    case EraseOutcome::LOG_CHANGED:
    case EraseOutcome::UNCONFIRMED: break;
    }
    return u"Clear Log failed: the logger did not confirm the erase";
}

// A confirmed erase shows nothing of its own: the frame's texts are all the
// user sees. A failed one says so in the status line.
void clearLogJob(DialogSession& session)
{
    // Stays empty when the work never ran, as after a failed NMEA check; the status line is then
    // left alone.
    std::optional<EraseReport> erased;
    JobFrameSteps steps;
    steps.work = [&session, &erased](SerialPort& port) {
        EraseChecks checks;
        // The same rule as for the frame's read time-out, so the erase's own waits shrink with it.
        int divisor = session.timeoutDivisor > 0 ? session.timeoutDivisor : 1;
        checks.confirmMs = ERASE_CONFIRM_MS / divisor;
        checks.retryMs = ERASE_RETRY_MS / divisor;
        checks.keepGoing = [&session] { return !jobStopRequested(session); };
        erased = eraseLog(port, checks);
        return erased->outcome == EraseOutcome::CONFIRMED ? LOG_OK : LOG_FAILED;
    };
    steps.showResults = [&session, &erased](const JobResult&) {
        if (!erased)
            return;
        // A confirmed or stopped erase gives an empty text, and the status line keeps what it
        // shows.
        if (std::u16string text = clearLogFailureText(*erased); !text.empty())
            showText(session, IDC_STATUS, text);
    };
    runJobFrame(session, steps);
}
