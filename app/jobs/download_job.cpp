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

#include <ctime>

namespace {

constexpr int PROGRESS_TEXT_SIZE = 150;

// What one run of the download job owns.
struct DownloadJob {
    LogInfo info {};
    GpxFileMode mode = GPX_ONE_FILE;
    std::string folder;  // from hovi.conf at the job's start; "" the working folder
    DownloadReport report;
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
    job->mode = state == BST_CHECKED ? GPX_FILE_PER_TRACK : GPX_ONE_FILE;
}

LogResult downloadWork(DialogSession& session, SerialPort& port, DownloadJob* job)
{
    auto keepGoing = [&session] { return !jobStopRequested(session); };
    // A stop before the first command: the logger is never asked for anything.
    if (!keepGoing())
        return LOG_FAILED;
    WeekFixPolicy weekFix { dialogWeekFix(), std::nullopt, static_cast<std::int64_t>(std::time(nullptr)) };
    if (weekFix.mode.kind == WEEK_FIX_AUTO)
        weekFix.deviceClock = readDeviceClock(port);
    ArchiveUse archive;
    if (dialogArchiveOn())
        archive = ArchiveUse { logArchiveFolder(), false, weekFix.deviceClock, weekFix.hostClock };
    auto progress = [&session](const DownloadProgress& report) { showDownloadProgress(session, report); };
    return downloadLog(port, &job->info, job->mode, job->folder, progress, &job->report, weekFix,
        keepGoing, archive);
}

// What an error result shows: the box, then the label once the box is closed.
struct DownloadErrorTexts {
    LogResult result;
    const char16_t* box;
    const char16_t* label;
};

constexpr DownloadErrorTexts DOWNLOAD_ERROR_TEXTS[] = {
    { LOG_TIMEOUT, u"Error: Read Timeout", u"Error: Read Timeout" },
    // A line that is gone stopped a block short, as a time-out does.
    { LOG_LINE_LOST, u"Error: Read Timeout", u"Error: Read Timeout" },
    { LOG_BAD_CHECKSUM, u"Error: Bad Checksum", u"Error: Bad Checksum" },
    { LOG_FILE_ERROR, u"Error: File Open", u"Error: File Open" },
    { LOG_FILE_WRITE_ERROR, u"Error: File Write", u"Error: File Write" },
};
// LOG_FAILED, no result (the NMEA check failed), and any other result without texts of its own.
constexpr DownloadErrorTexts UNSPECIFIED_ERROR_TEXTS { LOG_FAILED, u"Error: Unspecified Error", u"Error: Unspecified" };

void showDownloadResult(DialogSession& session, const JobResult& result, const DownloadJob& job)
{
    const LogInfo& info = job.info;
    // Whole files of earlier tracks stay after a failure too: offer them.
    if (!job.report.files.empty())
        if (DialogServices* dialog = session.mainDialog)
            dialog->showOutputFolder(job.folder, true);
    // Another download holds the log's archive: shown as a port that is in use.
    if (job.report.fetch.archiveError.result == ARCHIVE_BUSY) {
        std::u16string busy = widen(archiveBusyText(job.report.fetch.archiveError, job.report.fetch.archiveHolder));
        showText(session, IDC_STATUS, busy);
        clearDownloadResult(session);
        showMessage(session, busy);
        return;
    }
    if (result == LOG_OK) {
        showText(session, IDC_LOG_STATS, widen(formatC("%d Points %d Bytes", info.pointCount, info.byteCount)));
        showText(session, IDC_DOWNLOAD_RESULT, widen(formatC("OK: %d Points %d Tracks", info.pointCount, info.trackCount)));
        return;
    }
    const DownloadErrorTexts* texts = &UNSPECIFIED_ERROR_TEXTS;
    for (const DownloadErrorTexts& known : DOWNLOAD_ERROR_TEXTS)
        if (result == known.result)
            texts = &known;
    showMessage(session, texts->box);
    showText(session, IDC_DOWNLOAD_RESULT, texts->label);
}

} // namespace

void showDownloadProgress(DialogSession& session, const DownloadProgress& progress)
{
    char text[PROGRESS_TEXT_SIZE];
    switch (progress.code) {
    case LOG_OK:
        snprintfC(text, sizeof text, "LOG: %d/%d points %d tracks", progress.pointsDone, progress.pointsTotal,
            progress.trackCount);
        break;
    case LOG_TIMEOUT:
        snprintfC(text, sizeof text, "Timeout: %d/%d", progress.errorCount, progress.errorBudget);
        break;
    case LOG_BAD_CHECKSUM:
        snprintfC(text, sizeof text, "Checksum: %d/%d", progress.errorCount, progress.errorBudget);
        break;
    case LOG_FILE_ERROR:
        snprintfC(text, sizeof text, "ERROR: Cannot open file!");
        break;
    case LOG_FILE_WRITE_ERROR:
        snprintfC(text, sizeof text, "ERROR: Cannot write file!");
        break;
    default:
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
    steps.showResults = [&session, &job](const JobResult& result) { showDownloadResult(session, result, job); };
    runJobFrame(session, steps);
}
