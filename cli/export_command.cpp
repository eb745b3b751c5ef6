/*
 * Writes GPX files again from an archived log, without the logger. The log is chosen and opened,
 * its summary taken, and its records go through the GPX writer under a week fix policy built from
 * the archived clocks. ExportRun collects the results for the printers, which run after the files
 * are written. Gaps in the archive are reported apart from the end: an incomplete log can still
 * export with success.
 */
#include "cli/export_command.h"

#include "cli/archive_text.h"
#include "cli/file_outcomes.h"
#include "cli/json_output.h"
#include "logger/archive_list.h"
#include "logger/log_archive.h"
#include "output/gpx_files.h"
#include "output/log_point.h"
#include "output/point_records.h"
#include "platform/c_format.h"

#include <algorithm>
#include <cstdio>

namespace {

// "A, B and C" (newest first), for a LOG that is not there.
std::string namesText(const std::vector<ArchivedLogSummary>& logs)
{
    std::string text;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // Only the last name gets " and ", so two logs read "A and B" without a comma.
        if (i > 0)
            text += i + 1 == logs.size() ? " and " : ", ";
        text += logs[i].name;
    }
    return text;
}

// How an export ended, and its word in the JSON output.
enum class ExportEnd { OK, NO_POINTS, FILE_OPEN, FILE_WRITE };

ExportEnd exportEndOf(GpxWriteResult result, const GpxFilesReport& report)
{
    switch (result) {
    // Files were written, but a skipped one still makes the export a failure, so it is told as a
    // file that could not be opened.
    case GPX_WRITTEN: return report.skipped.empty() ? ExportEnd::OK : ExportEnd::FILE_OPEN;
    case GPX_NO_RECORDS: return ExportEnd::NO_POINTS;
    case GPX_WRITE_FAILED: return ExportEnd::FILE_WRITE;
    default: return ExportEnd::FILE_OPEN;
    }
}

const char* exportEndWord(ExportEnd end)
{
    switch (end) {
    case ExportEnd::OK: return "ok";
    case ExportEnd::NO_POINTS: return "no points";
    case ExportEnd::FILE_WRITE: return "file write";
    default: return "file open";
    }
}

} // namespace

// Settles which log is meant and puts its name in *name, which is to be used only when true comes
// back. An empty log picks the front of the list, the newest.
bool chooseArchivedLog(const std::string& archives, const std::string& log, std::string* name)
{
    *name = log;
    std::vector<std::string> names = logArchiveNames(archives);
    if (names.empty()) {
        std::fprintf(stderr, "hovi: no archived log in %s; hovi download keeps one of every log it downloads\n",
            archives.c_str());
        return false;
    }
    // A given name must match exactly. It is checked against the plain list of names, so the
    // summaries are read only when a log has to be picked or the error message lists them.
    if (!name->empty() && std::find(names.begin(), names.end(), *name) != names.end())
        return true;
    std::vector<ArchivedLogSummary> logs = listLogArchives(archives);
    if (!name->empty() || logs.empty()) {
        std::fprintf(stderr, "hovi: no archived log '%s' in %s; the logs are %s (hovi logs shows them)\n",
            name->c_str(), archives.c_str(), namesText(logs).c_str());
        return false;
    }
    *name = logs.front().name;
    return true;
}

// Opens the log and turns the failures into a message and an exit code. EXIT_DONE does not mean
// undamaged: the caller still has to look at *opened, which can be ARCHIVE_DAMAGED.
ExitCode openArchivedLog(const std::string& archives, const std::string& name, LogArchive* archive,
    ArchiveStatus* opened)
{
    *opened = openLogArchive(archives, name, archive);
    archive->name = name;
    // This result and the next are handled ahead of the general test because each has its own
    // advice; a log that is gone also counts as a usage error, not a file error.
    if (opened->result == ARCHIVE_NOT_FOUND) {
        std::fprintf(stderr, "hovi: the archived log '%s' is gone from %s (hovi logs shows what is there)\n",
            name.c_str(), archives.c_str());
        return EXIT_USAGE;
    }
    if (opened->result == ARCHIVE_RECORD_BROKEN) {
        std::fprintf(stderr, "hovi: %s: none of the log's blocks can be trusted; download the log again\n",
            archiveStatusText(*opened).c_str());
        return EXIT_FILE;
    }
    if (!archiveUsable(*opened)) {
        std::fprintf(stderr, "hovi: %s; check the file and its permissions\n", archiveStatusText(*opened).c_str());
        return EXIT_FILE;
    }
    return EXIT_DONE;
}

namespace {

// One export: the log, what it holds and what writing its files did.
struct ExportRun {
    // A reference, so the options must outlive the run. runExportCommand() fills the struct by
    // position, so the order of the fields matters.
    const ExportOptions& options;
    std::string name;
    ArchivedLogSummary summary;
    ArchiveResult opened = ARCHIVE_OK;
    GpxFilesReport report;
    GpxWriteResult written = GPX_WRITTEN;
    ExportEnd end = ExportEnd::OK;
};

bool printJsonReport(const ExportRun& run, const FileOutcomes& outcomes)
{
    const GpxFilesReport& report = run.report;
    // "points" is the archive's count after a good export, but after a failed one only the records
    // that reached the files.
    nlohmann::ordered_json out = {
        { "result", exportEndWord(run.end) },
        { "log", run.name },
        { "points", run.end == ExportEnd::OK ? run.summary.points : report.recordsWritten },
        { "tracks", report.trackCount },
    };
    addFilesJson(out, outcomes);
    out["complete"] = run.summary.complete();
    out["blocks_missing"] = run.summary.blocksMissing;
    out["week_fix"] = weekFixJson(run.options.weekFix, report.weekFix);
    return printJsonLine(out);
}

bool printTextReport(const ExportRun& run, const FileOutcomes& outcomes)
{
    const GpxFilesReport& report = run.report;
    const ArchivedLogSummary& summary = run.summary;
    FilesReportText text;
    text.summary = run.end == ExportEnd::OK
        ? "Exported " + pluralCount(summary.points, "point", "points") + " in "
            + pluralCount(report.trackCount, "track", "tracks") + " of " + run.name + " " + intoFilesText(outcomes)
        : "Export of " + run.name + " failed after " + pluralCount(report.recordsWritten, "point", "points");
    // The total is stored plus missing: 117 stored and 3 missing read "the archive misses 3 of the
    // log's 120 blocks".
    if (!summary.complete())
        text.summary += formatC("; the archive misses %d of the log's ", summary.blocksMissing)
            + pluralCount(summary.blocksStored + summary.blocksMissing, "block", "blocks");
    text.points = report.recordsWritten;
    text.clockRolled = " (the logger's clock was rolled)";
    bool printed = printFilesReport(outcomes, text, report.weekFix, report.skipped);
    return std::fflush(stdout) == 0 && printed;
}

void printProblems(const ExportRun& run)
{
    const ArchivedLogSummary& summary = run.summary;
    // Stands apart from the tests below, so it is also said after a good export, and it can be
    // followed by a message about the end.
    if (!summary.complete())
        std::fprintf(stderr, "hovi: the archive of %s misses %d of the log's %s%s: the files hold only the "
                             "points before them; download the log again to fetch them\n",
            run.name.c_str(), summary.blocksMissing,
            pluralCount(summary.blocksStored + summary.blocksMissing, "block", "blocks").c_str(),
            run.opened == ARCHIVE_DAMAGED ? " (damaged ones left out)" : "");
    if (run.end == ExportEnd::NO_POINTS)
        std::fprintf(stderr, "hovi: the archive of %s holds no point; no file was written\n", run.name.c_str());
    else if (run.end != ExportEnd::OK)
        std::fprintf(stderr, "hovi: %s\n",
            fileFailureSentence(run.report.failure, run.report.failureError, run.end == ExportEnd::FILE_WRITE,
                run.report.skipped)
                .c_str());
}

} // namespace

ExitCode runExportCommand(const ExportOptions& options)
{
    ExportRun run { options, {}, {}, ARCHIVE_OK, {}, GPX_WRITTEN, ExportEnd::OK };
    // Comes before the output folder is made, so a mistyped log name leaves no new folder behind.
    if (!chooseArchivedLog(options.archiveFolder, options.log, &run.name))
        return EXIT_USAGE;
    if (checkSettingsFolder(options.folder) != EXIT_DONE || makeOutputFolder(options.folder) != EXIT_DONE)
        return EXIT_FILE;
    LogArchive archive;
    ArchiveStatus opened;
    if (ExitCode open = openArchivedLog(options.archiveFolder, run.name, &archive, &opened); open != EXIT_DONE)
        return open;
    // Kept for printProblems(), which mentions damaged blocks when it tells of missing ones.
    run.opened = opened.result;
    run.summary = summarizeLogArchive(archive, opened);

    // The clocks of the log's last download, as that download read them: the
    // same files however long after it the export runs.
    const ArchiveLogState& state = archive.record.state;
    WeekFixPolicy policy { options.weekFix, std::nullopt, state.hostUtc };
    // The device clock goes into the policy only in the automatic mode; in the others it stays
    // unset, while the host's time is passed in every mode.
    if (options.weekFix.kind == WEEK_FIX_AUTO)
        policy.deviceClock = state.deviceClock;
    // Only the points, as the download wrote them.
    std::span<const unsigned char> records = archivedLogBytes(archive);
    // The integer division drops an incomplete record at the end of the bytes. The result is kept
    // in a variable because writeGpxFiles() reads from its buffer.
    PointRecords points = pointRecordsOf(records.data(), static_cast<int>(records.size() / LOG_RECORD_SIZE));
    run.written = writeGpxFiles(points.bytes.data(), static_cast<int>(points.bytes.size()),
        chooseGpxLayout(options.perTrack, options.perDay, options.waypoints),
        options.folder.path == "." ? "" : options.folder.path, policy, GPX_ALL_RECORDS, &run.report);
    run.end = exportEndOf(run.written, run.report);

    FileOutcomes outcomes = fileOutcomesOf(run.report.files, run.report.skipped);
    bool printed = options.json ? printJsonReport(run, outcomes) : printTextReport(run, outcomes);
    printProblems(run);
    // Here an archive without points exits with EXIT_FILE, whereas a download from an empty logger
    // is EXIT_DONE. Missing blocks alone do not change the code.
    if (!printed || run.end != ExportEnd::OK)
        return EXIT_FILE;
    return EXIT_DONE;
}
