#include "cli/download_command.h"

#include "cli/file_outcomes.h"
#include "cli/interrupts.h"
#include "cli/json_output.h"
#include "cli/logger_session.h"
#include "cli/output_folder.h"
#include "cli/progress_line.h"
#include "cli/track_summary.h"
#include "logger/log_archive.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "logger/logger_port.h"
#include "nmea/device_clock.h"
#include "platform/c_format.h"
#include "platform/folder_state.h"
#include "platform/settings_file.h"

#include <cstdio>

namespace {

// What the command line says of each end: the JSON word, the sentence on
// stderr (none: the end has its own), the exit code.
struct DownloadEndTexts {
    DownloadEnd end;
    const char* word;
    const char* sentence;
    ExitCode exit;
};

constexpr DownloadEndTexts DOWNLOAD_END_TEXTS[] = {
    { DownloadEnd::OK, "ok", nullptr, EXIT_DONE },
    { DownloadEnd::STOPPED, "stopped",
        "download stopped; the unfinished file was removed, the logger keeps its log", EXIT_STOPPED_BASE },
    { DownloadEnd::LOGIN_REFUSED, "login refused",
        "the logger refused the login; try again, or switch the logger off and on", EXIT_LOGGER_FAILED },
    { DownloadEnd::TIMEOUT, "timeout",
        "the logger stopped answering (read time-out); check the link and try again", EXIT_LOGGER_FAILED },
    { DownloadEnd::LOST, "lost",
        "the logger's line was closed: check the cable or the Bluetooth link, then download again to go on "
        "where it stopped", EXIT_LOGGER_FAILED },
    { DownloadEnd::BAD_CHECKSUM, "bad checksum", "blocks kept failing their checksum; check the link and try again",
        EXIT_LOGGER_FAILED },
    { DownloadEnd::FAILED, "failed",
        "the logger gave unusable memory pointers or block answers; try again, or switch the logger off and on",
        EXIT_LOGGER_FAILED },
    { DownloadEnd::FILE_OPEN, "file open", nullptr, EXIT_FILE },
    { DownloadEnd::FILE_WRITE, "file write", nullptr, EXIT_FILE },
};

const DownloadEndTexts& endTexts(DownloadEnd end)
{
    for (const DownloadEndTexts& texts : DOWNLOAD_END_TEXTS)
        if (texts.end == end)
            return texts;
    return DOWNLOAD_END_TEXTS[std::size(DOWNLOAD_END_TEXTS) - 1];
}

bool noFile(FilesOutcome files)
{
    return files == FilesOutcome::NO_RECORDS || files == FilesOutcome::NOT_CREATED
        || files == FilesOutcome::FOLDER_REFUSED;
}

// One run: what it was given and what came of it.
struct DownloadRun {
    const DownloadOptions& options;
    SerialPort port;
    DownloadSetup setup;
    LogInfo info {};
    DownloadReport report;
    DownloadEnd end = DownloadEnd::FAILED;
    bool erased = false;
    std::string notErased;  // why nothing was erased
};

void download(DownloadRun* run, const std::string& firstSentence)
{
    const DownloadOptions& options = run->options;
    GpxLayout layout = chooseGpxLayout(options.perTrack, options.perDay, options.waypoints);
    DownloadChoices choices { layout.mode, options.folder == "." ? "" : options.folder, options.weekFix,
        !options.noArchive && settingsArchiveOn() ? logArchiveFolder() : "", options.fullFetch, layout.waypoints };
    // The first sentence may tell the clock already; else the line is read for it.
    run->setup = setUpDownload(choices, [&] {
        std::optional<std::int64_t> clock = deviceClockOf(firstSentence.c_str());
        return clock ? clock : readDeviceClock(run->port);
    });
    catchInterrupts();
    ProgressLine progressLine;
    run->report = downloadLog(run->port, &run->info, run->setup,
        [&](const DownloadProgress& progress) { progressLine.show(progress); }, [] { return !interrupted(); });
    progressLine.clear();
    run->end = downloadEndOf(run->report);
}

// Erasing is safe only when every point of the log is in a file written now.
void eraseIfAsked(DownloadRun* run)
{
    if (run->end == DownloadEnd::STOPPED)
        run->notErased = "the download was stopped";
    else if (run->end != DownloadEnd::OK)
        run->notErased = "the download did not succeed";
    if (!run->options.eraseAfter || !run->notErased.empty())
        return;
    discardInput(run->port);
    switch (eraseDownloadedLog(run->port, run->info)) {
    case ERASE_DONE:
        run->erased = true;
        break;
    case ERASE_REFUSED:
        run->notErased = "the logger refused the login for the erase";
        break;
    case ERASE_LOG_CHANGED:
        run->notErased = "the logger recorded new points during the download; download again";
        break;
    }
}

bool printJsonReport(const DownloadRun& run, const FileOutcomes& outcomes)
{
    const DownloadReport& report = run.report;
    const FetchReport& fetch = report.fetch;
    nlohmann::ordered_json out;
    if (!run.options.jsonEvent.empty())
        out["event"] = run.options.jsonEvent;
    out.update(nlohmann::ordered_json {
        { "result", endTexts(run.end).word },
        { "points", run.end == DownloadEnd::OK ? run.info.pointCount : report.pointsDownloaded },
        { "tracks", run.info.trackCount < 0 ? 0 : run.info.trackCount },
    });
    addFilesJson(out, outcomes);
    out["errors"] = fetch.errorCount;
    out["budget"] = fetch.errorBudget;
    out["week_fix"] = weekFixJson(run.options.weekFix, report.weekFix);
    out["archive"] = nullptr;
    if (!run.setup.archive.folder.empty()) {
        out["archive"] = { { "log", fetch.archiveLog }, { "blocks_fetched", fetch.blocksFetched },
            { "blocks_reused", fetch.blocksReused }, { "bytes_fetched", fetch.bytesFetched } };
        if (fetch.archiveError.result != ARCHIVE_OK)
            out["archive"]["error"] = archiveStatusText(fetch.archiveError);
    }
    if (run.options.eraseAfter)
        out["erased"] = run.erased;
    out["new_tracks"] = tracksJson(report.tracks, report.newTracks);
    return printJsonLine(out);
}

bool printTextReport(const DownloadRun& run, const FileOutcomes& outcomes)
{
    const DownloadReport& report = run.report;
    const FetchReport& fetch = report.fetch;
    FilesReportText text;
    text.summary = run.end == DownloadEnd::OK
        ? formatC("Downloaded %d points in %d tracks ", run.info.pointCount, run.info.trackCount)
            + intoFilesText(outcomes)
        : formatC("Download failed after %d points", report.pointsDownloaded);
    if (fetch.errorCount > 0)
        text.summary += formatC(" (%d of %d retries used)", fetch.errorCount, fetch.errorBudget);
    if (!run.setup.archive.folder.empty())
        text.notes.push_back(formatC("%lld bytes from the logger, %lld from the log archive.\n",
            static_cast<long long>(fetch.bytesFetched), static_cast<long long>(fetch.bytesReused)));
    text.points = report.pointsDownloaded;
    text.clockRolled = " (the logger's clock is rolled)";
    bool printed = printFilesReport(outcomes, text, report.weekFix, report.skipped);
    printed = printNewTracks(report.tracks, report.newTracks) && printed;
    if (run.options.eraseAfter)
        std::printf(run.erased ? "The logger's memory was erased.\n" : "Nothing was erased: %s.\n",
            run.notErased.c_str());
    return std::fflush(stdout) == 0 && printed;
}

void printProblems(const DownloadRun& run)
{
    const DownloadReport& report = run.report;
    if (report.fetch.archiveError.result != ARCHIVE_OK)
        std::fprintf(stderr, "hovi: the log archive keeps only part of this download: %s\n",
            archiveStatusText(report.fetch.archiveError).c_str());
    const DownloadEndTexts& texts = endTexts(run.end);
    if (texts.sentence)
        std::fprintf(stderr, "hovi: %s\n", texts.sentence);
    else if (run.end != DownloadEnd::OK)
        std::fprintf(stderr, "hovi: %s\n",
            fileFailureSentence(report.fileFailure, run.end == DownloadEnd::FILE_WRITE, report.skipped).c_str());
    else if (run.options.eraseAfter && !run.erased)
        std::fprintf(stderr, "hovi: nothing was erased: %s\n", run.notErased.c_str());
}

// Another download holds the log's archive: said, and nothing else done.
ExitCode reportBusy(const DownloadRun& run, DownloadSummary* summary)
{
    std::string busy = archiveBusyText(run.report.fetch.archiveError, run.report.fetch.archiveHolder);
    if (summary) {
        summary->busy = true;
        summary->busyText = busy;
    }
    if (run.options.busyToCaller)
        return EXIT_PORT;
    if (run.options.json)
        printJsonLine({ { "result", "busy" }, { "archive", { { "error", busy } } } });
    std::fprintf(stderr, "hovi: %s\n", busy.c_str());
    return EXIT_PORT;
}

} // namespace

DownloadEnd downloadEndOf(const DownloadReport& report)
{
    LineOutcome line = report.lineOutcome;
    if (line == LineOutcome::STOPPED || line == LineOutcome::LOGIN_REFUSED)
        return line == LineOutcome::STOPPED ? DownloadEnd::STOPPED : DownloadEnd::LOGIN_REFUSED;
    if (report.filesOutcome == FilesOutcome::WRITE_FAILED)
        return DownloadEnd::FILE_WRITE;
    // With no block accepted there is no file either; then the line's own
    // failure is the truer answer.
    if (noFile(report.filesOutcome) && (line == LineOutcome::OK || report.pointsDownloaded > 0))
        return DownloadEnd::FILE_OPEN;
    // A track left out because another file holds its name is not
    // downloaded, wherever it stands in the log.
    if (line == LineOutcome::OK)
        return report.filesOutcome == FilesOutcome::WRITTEN && report.skipped.empty() ? DownloadEnd::OK
                                                                                      : DownloadEnd::FILE_OPEN;
    switch (line) {
    case LineOutcome::TIMEOUT: return DownloadEnd::TIMEOUT;
    case LineOutcome::LOST: return DownloadEnd::LOST;
    case LineOutcome::BAD_CHECKSUM: return DownloadEnd::BAD_CHECKSUM;
    default: return DownloadEnd::FAILED;
    }
}

const char* downloadEndWord(DownloadEnd end)
{
    return endTexts(end).word;
}

void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options)
{
    OutputFolder chosen = chooseOutputFolder(dirOption, dirGiven);
    options->folder = chosen.path;
    options->folderFromSettings = chosen.fromSettings;
}

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options)
{
    if (checkSettingsFolder({ options.folder, options.folderFromSettings }) != EXIT_DONE)
        return EXIT_FILE;
    SerialPort port;
    std::string firstSentence;
    ExitCode opened = openLoggerSession(device, LOGGER_READ_TIMEOUT_MS, &port, &firstSentence);
    if (opened != EXIT_DONE) {
        if (options.json && opened == EXIT_LOGGER_FAILED)
            printJsonLine({ { "result", "no nmea" } });
        return opened;
    }
    return downloadOnOpenPort(std::move(port), firstSentence, options);
}

ExitCode downloadOnOpenPort(SerialPort port, const std::string& firstSentence, const DownloadOptions& options,
    DownloadSummary* summary)
{
    DownloadRun run { options, std::move(port), {}, {}, {}, DownloadEnd::FAILED, false, {} };
    // The port was opened first; the folder is made now, so that a download
    // that cannot reach the logger leaves no empty folder behind.
    if (makeOutputFolder({ options.folder, options.folderFromSettings }) != EXIT_DONE) {
        closePort(run.port);
        return EXIT_FILE;
    }
    download(&run, firstSentence);
    if (run.report.lineOutcome == LineOutcome::ARCHIVE_BUSY) {
        closePort(run.port);
        return reportBusy(run, summary);
    }
    eraseIfAsked(&run);
    closePort(run.port);

    FileOutcomes outcomes = fileOutcomesOf(run.report.files, run.report.skipped);
    bool printed = options.json ? printJsonReport(run, outcomes) : printTextReport(run, outcomes);
    printProblems(run);
    if (summary) {
        summary->end = run.end;
        summary->points = run.end == DownloadEnd::OK ? run.info.pointCount : run.report.pointsDownloaded;
        summary->tracks = run.info.trackCount < 0 ? 0 : run.info.trackCount;
        summary->files = outcomes;
        summary->archiveLog = run.report.fetch.archiveLog;
        summary->bytesFetched = run.report.fetch.bytesFetched;
        summary->erased = run.erased;
    }
    if (run.end == DownloadEnd::STOPPED)
        return interruptExitCode();
    if (!printed)
        return EXIT_FILE;
    if (run.end == DownloadEnd::OK && options.eraseAfter && !run.erased)
        return EXIT_LOGGER_FAILED;
    return endTexts(run.end).exit;
}
