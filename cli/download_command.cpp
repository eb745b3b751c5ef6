/*
 * Carries one download from the open port to the exit code. The state travels in a single
 * DownloadRun: download() fills its report and end, eraseIfAsked() reads that end and adds the
 * erase's result, and the printers only read it. Fetch and erase both come before any report, so
 * text and JSON tell the same finished story. The end is looked up in one table that gives the
 * JSON word, the stderr sentence and the exit code, which keeps the three in step. The report goes
 * to stdout and problems go to stderr, so JSON on stdout stays parseable.
 */
#include "cli/download_command.h"

#include "cli/file_outcomes.h"
#include "cli/interrupts.h"
#include "cli/logger_failures.h"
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
// stderr (none: the files' own failure sentence), the exit code. A log that
// came with no file because the line failed before its first block is told
// as that line failure.
struct DownloadEndTexts {
    DownloadEnd end;
    const char* word;
    const char* sentence;
    ExitCode exit;
};

// A null sentence has a meaning: printProblems() then says nothing for OK and NO_POINTS and builds
// a file failure sentence for the other ends. A new end without a file at fault therefore needs a
// sentence of its own here. The row for STOPPED carries only the base 128; downloadOnOpenPort()
// returns the signal's own code before it reaches this column.
constexpr DownloadEndTexts DOWNLOAD_END_TEXTS[] = {
    { DownloadEnd::OK, "ok", nullptr, EXIT_DONE },
    { DownloadEnd::NO_POINTS, "no points", nullptr, EXIT_DONE },
    { DownloadEnd::STOPPED, "stopped",
        "download stopped; the unfinished file was removed, the logger keeps its log", EXIT_STOPPED_BASE },
    { DownloadEnd::LOGIN_REFUSED, "login refused",
        "the logger refused the login; try again, or switch the logger off and on", EXIT_LOGGER_FAILED },
    { DownloadEnd::LOGIN_TIMEOUT, "timeout",
        "the logger did not answer the login (read time-out); check that it is switched on and the link is up, "
        "then try again", EXIT_LOGGER_FAILED },
    { DownloadEnd::LOGIN_LOST, "lost",
        "the logger's line was closed during the login; check the cable or the Bluetooth link and try again",
        EXIT_LOGGER_FAILED },
    { DownloadEnd::POINTERS_FAILED, "failed",
        "the logger gave unusable memory pointers; try again, or switch the logger off and on", EXIT_LOGGER_FAILED },
    { DownloadEnd::POINTERS_LOST, "lost",
        "the logger's line was closed while its memory pointers were asked; check the cable or the Bluetooth link "
        "and try again", EXIT_LOGGER_FAILED },
    { DownloadEnd::TIMEOUT, "timeout",
        "the logger stopped answering (read time-out); check the link and try again", EXIT_LOGGER_FAILED },
    { DownloadEnd::LOST, "lost",
        "the logger's line was closed: check the cable or the Bluetooth link, then download again to go on "
        "where it stopped", EXIT_LOGGER_FAILED },
    { DownloadEnd::BAD_CHECKSUM, "bad checksum", "blocks kept failing their checksum; check the link and try again",
        EXIT_LOGGER_FAILED },
    { DownloadEnd::BLOCKS_FAILED, "failed",
        "the logger gave unusable memory pointers or block answers; try again, or switch the logger off and on",
        EXIT_LOGGER_FAILED },
    { DownloadEnd::FILE_OPEN, "file open", nullptr, EXIT_FILE },
    { DownloadEnd::TRACK_LEFT_OUT, "file open", nullptr, EXIT_FILE },
    { DownloadEnd::FILE_WRITE, "file write", nullptr, EXIT_FILE },
    { DownloadEnd::ARCHIVE_BUSY, "busy", nullptr, EXIT_PORT },
};

// Finds the row for an ending by a linear search. The reference points into the constant table, so
// it stays valid for the whole run.
const DownloadEndTexts& endTexts(const DownloadEnding& ending)
{
    DownloadEnd end = ending.end;
    // NOTHING_CAME has no row of its own, so it must be translated before the search. With a
    // lineFailure of LOST, for example, it becomes DownloadEnd::LOST and is told as "lost" with
    // exit code 1.
    if (end == DownloadEnd::NOTHING_CAME) {
        switch (ending.lineFailure) {
        case LineOutcome::TIMEOUT: end = DownloadEnd::TIMEOUT; break;
        case LineOutcome::LOST: end = DownloadEnd::LOST; break;
        case LineOutcome::BAD_CHECKSUM: end = DownloadEnd::BAD_CHECKSUM; break;
        // Any other line failure is told as unusable pointers or block answers, the broadest of
        // the logger sentences.
        default: end = DownloadEnd::BLOCKS_FAILED; break;
        }
    }
    for (const DownloadEndTexts& texts : DOWNLOAD_END_TEXTS)
        if (texts.end == end)
            return texts;
    // An end without a row falls back to the last one, so the order of the table matters: a row
    // added after ARCHIVE_BUSY would become the fallback.
    return DOWNLOAD_END_TEXTS[std::size(DOWNLOAD_END_TEXTS) - 1];
}

// A line for each kind of record left out of the files, without its full stop.
std::vector<std::string> leftOutLines(const LeftOutRecords& leftOut)
{
    std::vector<std::string> lines;
    // A count of 0 adds no line, 1 takes the fixed singular text, and more goes through the
    // format: blank = 3 gives "3 blank records (erased memory) left out". The format must
    // therefore hold exactly one %d.
    auto add = [&lines](int count, const char* one, const char* many) {
        if (count > 0)
            lines.push_back(count == 1 ? std::string(one) : formatC(many, count));
    };
    add(leftOut.blank, "1 blank record (erased memory) left out", "%d blank records (erased memory) left out");
    add(leftOut.impossibleTime, "1 record with an impossible time left out",
        "%d records with an impossible time left out");
    add(leftOut.impossiblePlace, "1 record with an impossible position left out",
        "%d records with an impossible position left out");
    return lines;
}

// One run: what it was given and what came of it.
struct DownloadRun {
    // Held by reference, so the caller's options must outlive the run. downloadOnOpenPort() fills
    // this struct by position, so moving or inserting a field means changing that initializer too.
    const DownloadOptions& options;
    SerialPort port;
    DownloadSetup setup;
    // Filled by downloadLog() and handed on to eraseDownloadedLog(), so the erase works from the
    // same log information as the download. A trackCount below 0 is reported as 0 tracks in the
    // JSON and the summary.
    LogInfo info {};
    DownloadReport report;
    DownloadEnding end;
    bool erased = false;                    // asked again after the erase, the logger held no points
    // Stays empty when no erase was tried, which the JSON shows as null, apart from a real count
    // of 0.
    std::optional<std::int32_t> pointsAfterErase;  // what it held when last asked after the erase
    std::string notErased;                  // why nothing was erased, or why the erase is not confirmed
};

void download(DownloadRun* run, const std::string& firstSentence)
{
    const DownloadOptions& options = run->options;
    GpxLayout layout = chooseGpxLayout(options.perTrack, options.perDay, options.waypoints);
    // An empty archive folder stands for "no archive" from here on: --no-archive and the setting
    // both end in "", and the reports later test setup.archive.folder for it. The folder "." is
    // likewise turned into "", the other spelling of the working folder.
    DownloadChoices choices { layout.mode, options.folder == "." ? "" : options.folder, options.weekFix,
        !options.noArchive && settingsArchiveOn() ? logArchiveFolder() : "", options.fullFetch, layout.waypoints };
    // The first sentence may tell the clock already; else the line is read for it.
    run->setup = setUpDownload(choices, [&] {
        // The sentence is already in memory, so trying it first can spare a wait on the line. The
        // port is read only when it holds no clock, and the result may still be empty.
        std::optional<std::int64_t> clock = deviceClockOf(firstSentence.c_str());
        return clock ? clock : readDeviceClock(run->port);
    });
    // Has to come before downloadLog(), whose last argument polls interrupted(). That way a signal
    // ends the download between steps and the code after it still runs, closing the port and
    // reporting.
    catchInterrupts();
    ProgressLine progressLine;
    run->report = downloadLog(run->port, &run->info, run->setup,
        [&](const DownloadProgress& progress) { progressLine.show(progress); }, [] { return !interrupted(); });
    // The progress line is taken off before anything else is printed, or the report would run into
    // it.
    progressLine.clear();
    run->end = downloadEndingOf(run->report);
}

// Erasing is safe only when every point of the log is in a file written now.
void eraseIfAsked(DownloadRun* run)
{
    // The reason is noted even when no erase was asked for; the reports read it only with
    // eraseAfter set. Only an end of OK leaves notErased empty, and the test below relies on that
    // to let the erase go ahead.
    if (run->end.end == DownloadEnd::STOPPED)
        run->notErased = "the download was stopped";
    else if (run->end.end == DownloadEnd::NO_POINTS)
        run->notErased = "the logger holds no points";
    else if (run->end.end != DownloadEnd::OK)
        run->notErased = "the download did not succeed";
    if (!run->options.eraseAfter || !run->notErased.empty())
        return;
    // Drops what the logger sent since the download, so that old input is not taken for a reply to
    // the erase.
    discardInput(run->port);
    EraseReport erased = eraseDownloadedLog(run->port, run->info, commandLineEraseChecks());
    // Only a confirmed erase counts. Every other outcome leaves erased false and puts a sentence
    // in notErased, which later turns an otherwise good download into EXIT_LOGGER_FAILED.
    run->erased = erased.outcome == EraseOutcome::CONFIRMED;
    run->pointsAfterErase = erased.pointsAfter;
    if (!run->erased)
        run->notErased = eraseFailureSentence(erased);
}

// Prints the whole run as one JSON object and returns whether that worked. The object is an
// ordered_json, so keys come out in the order they are added here, and moving a line changes the
// output.
bool printJsonReport(const DownloadRun& run, const FileOutcomes& outcomes)
{
    const DownloadReport& report = run.report;
    const FetchReport& fetch = report.fetch;
    nlohmann::ordered_json out;
    // Added before everything else so that a reader of several events meets "event" as the first
    // key.
    if (!run.options.jsonEvent.empty())
        out["event"] = run.options.jsonEvent;
    out.update(nlohmann::ordered_json {
        { "result", endTexts(run.end).word },
        { "points", report.pointsDownloaded },
        { "tracks", run.info.trackCount < 0 ? 0 : run.info.trackCount },
    });
    addFilesJson(out, outcomes);
    out["errors"] = fetch.errorCount;
    out["budget"] = fetch.errorBudget;
    out["week_fix"] = weekFixJson(run.options.weekFix, report.weekFix);
    out["left_out"] = { { "blank", report.leftOut.blank }, { "impossible_time", report.leftOut.impossibleTime },
        { "impossible_position", report.leftOut.impossiblePlace } };
    // The key is present in every report: null without an archive, an object with one. Assigning
    // the object below keeps the key's place in the order.
    out["archive"] = nullptr;
    if (!run.setup.archive.folder.empty()) {
        out["archive"] = { { "log", fetch.archiveLog }, { "blocks_fetched", fetch.blocksFetched },
            { "blocks_reused", fetch.blocksReused }, { "bytes_fetched", fetch.bytesFetched },
            { "earlier_points", report.earlierPoints } };
        if (fetch.archiveError.result != ARCHIVE_OK)
            out["archive"]["error"] = archiveStatusText(fetch.archiveError);
    }
    // Both erase keys appear only when an erase was asked for, so their absence differs from
    // "erased": false.
    if (run.options.eraseAfter) {
        out["erased"] = run.erased;
        out["points_after_erase"] = nullptr;
        if (run.pointsAfterErase)
            out["points_after_erase"] = *run.pointsAfterErase;
    }
    out["new_tracks"] = tracksJson(report.tracks, report.newTracks);
    return printJsonLine(out);
}

// Prints the run as sentences on stdout: a summary, notes, then the new tracks and the fate of the
// erase. False means that some of the output could not be written.
bool printTextReport(const DownloadRun& run, const FileOutcomes& outcomes)
{
    const DownloadReport& report = run.report;
    const FetchReport& fetch = report.fetch;
    FilesReportText text;
    if (run.end.end == DownloadEnd::NO_POINTS)
        text.summary = "The logger holds no points: nothing to download, no file written";
    else
        text.summary = run.end.end == DownloadEnd::OK
            ? "Downloaded " + pluralCount(report.pointsDownloaded, "point", "points") + " in "
                + pluralCount(run.info.trackCount, "track", "tracks") + " " + intoFilesText(outcomes)
            : "Download failed after " + pluralCount(report.pointsDownloaded, "point", "points");
    // The noun follows the budget and not the count: one error of a budget of 10 reads "(1 of 10
    // retries used)", and only a budget of 1 gives "retry".
    if (fetch.errorCount > 0)
        text.summary += formatC(" (%d of %d %s used)", fetch.errorCount, fetch.errorBudget,
            fetch.errorBudget == 1 ? "retry" : "retries");
    if (!run.setup.archive.folder.empty() && run.end.end != DownloadEnd::NO_POINTS)
        text.notes.push_back(pluralCount(fetch.bytesFetched, "byte", "bytes") + " from the logger, "
            + formatC("%lld from the log archive.\n", static_cast<long long>(fetch.bytesReused)));
    if (report.earlierPoints > 0)
        text.notes.push_back("The files also hold "
            + pluralCount(report.earlierPoints, "earlier point", "earlier points")
            + " of this log from the log archive, which the logger no longer holds.\n");
    for (const std::string& line : leftOutLines(report.leftOut))
        text.notes.push_back(line + ".\n");
    // The week fix runs over the archive's earlier points too.
    text.points = report.pointsDownloaded + report.earlierPoints;
    text.clockRolled = " (the logger's clock is rolled)";
    bool printed = printFilesReport(outcomes, text, report.weekFix, report.skipped);
    // printNewTracks() stands on the left of && so that it runs even when the files report failed
    // to print.
    printed = printNewTracks(report.tracks, report.newTracks) && printed;
    // When the logger holds no points there was nothing to erase, so no line is spent on it. The
    // first format has no %s; printf ignores the extra argument.
    if (run.options.eraseAfter && run.end.end != DownloadEnd::NO_POINTS)
        std::printf(run.erased ? "The logger's memory was erased.\n" : "Not erased: %s.\n",
            run.notErased.c_str());
    // stdout is buffered, so a full disk or a closed pipe may show only at the flush. Its result
    // has to be part of the answer.
    return std::fflush(stdout) == 0 && printed;
}

// Which file failed, why, and what to do.
std::string fileFailureText(const DownloadRun& run)
{
    const DownloadReport& report = run.report;
    return fileFailureSentence(report.fileFailure, report.fileFailureError, run.end.end == DownloadEnd::FILE_WRITE,
        report.skipped, run.options.anotherFolder);
}

// Writes to stderr in both output modes. An archive error is told on its own, since the download
// itself may have gone well; after it comes at most one more message, for the end or for an erase
// that did not happen.
void printProblems(const DownloadRun& run)
{
    const DownloadReport& report = run.report;
    if (report.fetch.archiveError.result != ARCHIVE_OK)
        std::fprintf(stderr, "hovi: the log archive keeps only part of this download: %s\n",
            archiveStatusText(report.fetch.archiveError).c_str());
    const DownloadEndTexts& texts = endTexts(run.end);
    if (texts.sentence)
        std::fprintf(stderr, "hovi: %s\n", texts.sentence);
    else if (run.end.end != DownloadEnd::OK && run.end.end != DownloadEnd::NO_POINTS)
        std::fprintf(stderr, "hovi: %s\n", fileFailureText(run).c_str());
    else if (run.end.end == DownloadEnd::OK && run.options.eraseAfter && !run.erased)
        std::fprintf(stderr, "hovi: not erased: %s\n", run.notErased.c_str());
}

// Another download holds the log's archive: said, and nothing else done.
ExitCode reportBusy(const DownloadRun& run, DownloadSummary* summary)
{
    std::string busy = archiveBusyText(run.report.fetch.archiveError, run.report.fetch.archiveHolder);
    // The summary is filled before the busyToCaller test, because a caller that asked to tell it
    // itself gets the text only from there.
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

// The word is a string literal from the table, so the caller may keep the pointer.
const char* downloadEndWord(const DownloadEnding& ending)
{
    return endTexts(ending).word;
}

ExitCode downloadEndExit(const DownloadEnding& ending)
{
    return endTexts(ending).exit;
}

void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options)
{
    OutputFolder chosen = chooseOutputFolder(dirOption, dirGiven);
    options->folder = chosen.path;
    options->folderFromSettings = chosen.fromSettings;
}

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options)
{
    // A folder from the settings is checked before the port is opened, so a bad one costs no wait
    // for the logger.
    if (checkSettingsFolder({ options.folder, options.folderFromSettings }) != EXIT_DONE)
        return EXIT_FILE;
    SerialPort port;
    std::string firstSentence;
    ExitCode opened = openLoggerSession(device, LOGGER_READ_TIMEOUT_MS, &port, &firstSentence);
    if (opened != EXIT_DONE) {
        // Only a logger that could not be heard gets a JSON object here. Other opening failures
        // return their exit code with nothing on stdout.
        if (options.json && opened == EXIT_LOGGER_FAILED)
            printJsonLine({ { "result", "no nmea" } });
        return opened;
    }
    return downloadOnOpenPort(std::move(port), firstSentence, options);
}

// Takes over the port and closes it on every path. When the output folder cannot be made, it
// returns before summary is touched.
ExitCode downloadOnOpenPort(SerialPort port, const std::string& firstSentence, const DownloadOptions& options,
    DownloadSummary* summary)
{
    DownloadRun run { options, std::move(port), {}, {}, {}, {}, false, std::nullopt, {} };
    // The port was opened first; the folder is made now, so that a download
    // that cannot reach the logger leaves no empty folder behind.
    if (makeOutputFolder({ options.folder, options.folderFromSettings }) != EXIT_DONE) {
        closePort(run.port);
        return EXIT_FILE;
    }
    download(&run, firstSentence);
    // Leaves before the erase and the reports.
    if (run.report.lineOutcome == LineOutcome::ARCHIVE_BUSY) {
        closePort(run.port);
        return reportBusy(run, summary);
    }
    eraseIfAsked(&run);
    // Nothing below talks to the logger, so the port is released before the output is printed.
    closePort(run.port);

    FileOutcomes outcomes = fileOutcomesOf(run.report.files, run.report.skipped);
    bool printed = options.json ? printJsonReport(run, outcomes) : printTextReport(run, outcomes);
    printProblems(run);
    if (summary) {
        summary->end = run.end;
        summary->points = run.report.pointsDownloaded;
        summary->tracks = run.info.trackCount < 0 ? 0 : run.info.trackCount;
        summary->files = outcomes;
        summary->archiveLog = run.report.fetch.archiveLog;
        // Keeps the smallest start among the new tracks: starts of 500, 300 and 400 leave 300.
        // Indexes outside the track list are skipped, and without a new track nothing is set here.
        for (int track : run.report.newTracks)
            if (track >= 0 && track < static_cast<int>(run.report.tracks.size())) {
                std::int64_t start = run.report.tracks[static_cast<std::size_t>(track)].startUtc;
                if (!summary->newTracksFromUtc || start < *summary->newTracksFromUtc)
                    summary->newTracksFromUtc = start;
            }
        summary->bytesFetched = run.report.fetch.bytesFetched;
        summary->erased = run.erased;
        if (!endTexts(run.end).sentence && run.end.end != DownloadEnd::OK && run.end.end != DownloadEnd::ARCHIVE_BUSY)
            summary->fileFailure = fileFailureText(run);
        // All three must hold: an archive was in use, the log got a name in it, and no archive
        // error came up.
        summary->archiveKept = !run.setup.archive.folder.empty() && !run.report.fetch.archiveLog.empty()
            && run.report.fetch.archiveError.result == ARCHIVE_OK;
    }
    // The order of these tests decides which exit code wins: a signal first, even if the download
    // was complete, then output that could not be printed, then an erase that was asked for and
    // not confirmed, and last the table's code.
    if (run.end.end == DownloadEnd::STOPPED || interrupted())
        return interruptExitCode();
    if (!printed)
        return EXIT_FILE;
    if (run.end.end == DownloadEnd::OK && options.eraseAfter && !run.erased)
        return EXIT_LOGGER_FAILED;
    return endTexts(run.end).exit;
}
