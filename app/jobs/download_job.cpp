#include "app/jobs/download_job.h"

#include "app/jobs/dialog_settings.h"
#include "app/jobs/job_frame.h"
#include "app/jobs/dialog_session.h"
#include "app/jobs/job_stop.h"
#include "logger/command_channel.h"
#include "logger/log_archive.h"
#include "nmea/device_clock.h"
#include "platform/c_format.h"
#include "platform/wide_text.h"
#include "app/resources/resource_ids.h"

#include <optional>

namespace {

constexpr int PROGRESS_TEXT_SIZE = 150;

// What one run of the download job owns.
struct DownloadJob {
    LogInfo info {};
    GpxFileMode mode = GPX_ONE_FILE;
    std::string folder;  // from hovi.conf at the job's start; "" the working folder
    std::optional<DownloadReport> report;  // none when the logger was never asked
};

void resetDownloadTexts(DialogSession& session)
{
    showText(session, IDC_LOG_STATS, u"- Points - Bytes");
    showText(session, IDC_DOWNLOAD_RESULT, u"");
    showText(session, IDC_STATUS, u"");
}

void clearDownloadResult(DialogSession& session)
{
    showText(session, IDC_DOWNLOAD_RESULT, u"");
}

void readFilePerTrack(DialogSession& session, DownloadJob* job)
{
    DialogServices* dialog = session.mainDialog;
    int state = dialog ? dialog->checkState(IDC_FILE_PER_TRACK) : 0;
    job->mode = state == BST_CHECKED ? GPX_FILE_PER_TRACK : dialogSplitByDay() ? GPX_FILE_PER_DAY : GPX_ONE_FILE;
}

// The frame is told LOG_OK for a download that is whole; the dialog's texts
// come from the report.
LogResult downloadWork(DialogSession& session, SerialPort& port, DownloadJob* job)
{
    auto keepGoing = [&session] { return !jobStopRequested(session); };
    // A stop before the first command: the logger is never asked for anything.
    if (!keepGoing())
        return LOG_FAILED;
    DownloadChoices choices { job->mode, job->folder, dialogWeekFix(), dialogArchiveOn() ? logArchiveFolder() : "",
        false };
    choices.waypoints = dialogWaypointsOn();
    DownloadSetup setup = setUpDownload(choices, [&port] { return readDeviceClock(port); });
    auto progress = [&session](const DownloadProgress& report) { showDownloadProgress(session, report); };
    job->report = downloadLog(port, &job->info, setup, progress, keepGoing);
    // A logger with no points is a download that ended well, with no file.
    bool noPoints = downloadEndingOf(*job->report).end == DownloadEnd::NO_POINTS;
    return downloadComplete(*job->report) || noPoints ? LOG_OK : LOG_FAILED;
}

// The dialog's words for each end. Fewer than the ends: every failure before
// the first block is unspecified to the dialog, a line gone reads as a
// time-out, and a log that came with no file at all is a file error whatever
// ended the line.
constexpr DownloadResultTexts DOWNLOAD_RESULT_TEXTS[] = {
    { DownloadEnd::OK, nullptr, nullptr },
    // An empty logger: "OK: 0 Points 0 Tracks", not a file error.
    { DownloadEnd::NO_POINTS, nullptr, nullptr },
    // The other tracks' files are whole; the skipped name is in the report.
    { DownloadEnd::TRACK_LEFT_OUT, nullptr, nullptr },
    { DownloadEnd::FILE_OPEN, u"Error: File Open", u"Error: File Open" },
    { DownloadEnd::NOTHING_CAME, u"Error: File Open", u"Error: File Open" },
    { DownloadEnd::FILE_WRITE, u"Error: File Write", u"Error: File Write" },
    { DownloadEnd::TIMEOUT, u"Error: Read Timeout", u"Error: Read Timeout" },
    { DownloadEnd::LOST, u"Error: Read Timeout", u"Error: Read Timeout" },
    { DownloadEnd::BAD_CHECKSUM, u"Error: Bad Checksum", u"Error: Bad Checksum" },
};
// A stop, the login or the pointers failed, an unusable block answer, no
// report (the NMEA check failed, or a stop came first).
constexpr DownloadResultTexts UNSPECIFIED_ERROR_TEXTS { DownloadEnd::BLOCKS_FAILED, u"Error: Unspecified Error",
    u"Error: Unspecified" };

} // namespace

const DownloadResultTexts& downloadResultTexts(const std::optional<DownloadReport>& report)
{
    if (!report)
        return UNSPECIFIED_ERROR_TEXTS;
    DownloadEnd end = downloadEndingOf(*report).end;
    for (const DownloadResultTexts& row : DOWNLOAD_RESULT_TEXTS)
        if (row.end == end)
            return row;
    return UNSPECIFIED_ERROR_TEXTS;
}

namespace {

// The report is there only when the work ran and asked the logger.
void showDownloadResult(DialogSession& session, const DownloadJob& job)
{
    const LogInfo& info = job.info;
    const std::optional<DownloadReport>& report = job.report;
    // Whole files of earlier tracks stay after a failure too: offer them.
    if (report && !report->files.empty())
        if (DialogServices* dialog = session.mainDialog)
            dialog->showOutputFolder(job.folder, true);
    // Another download holds the log's archive: shown as a port that is in use.
    if (report && report->lineOutcome == LineOutcome::ARCHIVE_BUSY) {
        std::u16string busy = widen(archiveBusyText(report->fetch.archiveError, report->fetch.archiveHolder));
        showText(session, IDC_STATUS, busy);
        clearDownloadResult(session);
        showMessage(session, busy);
        return;
    }
    const DownloadResultTexts& texts = downloadResultTexts(report);
    if (!texts.box) {
        bool noPoints = report && downloadEndingOf(*report).end == DownloadEnd::NO_POINTS;
        showText(session, IDC_LOG_STATS, widen(formatC("%d Points %d Bytes", info.pointCount, info.byteCount)));
        showText(session, IDC_DOWNLOAD_RESULT, widen(formatC("OK: %d Points %d Tracks", noPoints ? 0 : info.pointCount,
            noPoints ? 0 : info.trackCount)));
        return;
    }
    showMessage(session, texts.box);
    showText(session, IDC_DOWNLOAD_RESULT, texts.label);
}

} // namespace

void showDownloadProgress(DialogSession& session, const DownloadProgress& progress)
{
    char text[PROGRESS_TEXT_SIZE];
    switch (progress.kind) {
    case ProgressKind::BLOCKS:
        snprintfC(text, sizeof text, "LOG: %d/%d points %d tracks", progress.pointsDone, progress.pointsTotal,
            progress.trackCount);
        break;
    case ProgressKind::TIMEOUT:
        snprintfC(text, sizeof text, "Timeout: %d/%d", progress.errorCount, progress.errorBudget);
        break;
    case ProgressKind::BAD_CHECKSUM:
        snprintfC(text, sizeof text, "Checksum: %d/%d", progress.errorCount, progress.errorBudget);
        break;
    case ProgressKind::FILE_NOT_CREATED:
        snprintfC(text, sizeof text, "ERROR: Cannot open file!");
        break;
    case ProgressKind::FILE_WRITE_FAILED:
        snprintfC(text, sizeof text, "ERROR: Cannot write file!");
        break;
    default:  // no kind of ours: shown, not hidden
        snprintfC(text, sizeof text, "???: %d/%d", progress.pointsDone, progress.pointsTotal);
        break;
    }
    showText(session, IDC_STATUS, widen(text));
}

void logDownloadJob(DialogSession& session)
{
    DownloadJob job;
    job.folder = dialogOutputFolder();
    if (DialogServices* dialog = session.mainDialog)
        dialog->showOutputFolder(job.folder, false);
    JobFrameSteps steps;
    steps.resetTexts = [&session] { resetDownloadTexts(session); };
    steps.onOpenFailed = [&session] { clearDownloadResult(session); };
    steps.afterOpenText = [&session, &job] { readFilePerTrack(session, &job); };
    steps.work = [&session, &job](SerialPort& port) { return downloadWork(session, port, &job); };
    steps.showResults = [&session, &job](const JobResult&) { showDownloadResult(session, job); };
    runJobFrame(session, steps);
}
