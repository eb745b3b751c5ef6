#include "cli/export_command.h"

#include "cli/archive_text.h"
#include "cli/file_outcomes.h"
#include "cli/json_output.h"
#include "logger/archive_list.h"
#include "logger/log_archive.h"
#include "output/gpx_files.h"

#include <algorithm>
#include <cstdio>

namespace {

// "A, B and C" (newest first), for a LOG that is not there.
std::string namesText(const std::vector<ArchivedLogSummary>& logs)
{
    std::string text;
    for (std::size_t i = 0; i < logs.size(); ++i) {
        if (i > 0)
            text += i + 1 == logs.size() ? " and " : ", ";
        text += logs[i].name;
    }
    return text;
}

const char* resultWord(GpxWriteResult result, const GpxFilesReport& report)
{
    if (report.recordsWritten == 0 && result == GPX_NOT_CREATED && report.failure.empty())
        return "no points";
    switch (result) {
    case GPX_WRITTEN: return report.skipped.empty() ? "ok" : "file open";
    case GPX_WRITE_FAILED: return "file write";
    default: return "file open";
    }
}

} // namespace

ExitCode runExportCommand(const ExportOptions& options)
{
    const std::string& archives = options.archiveFolder;
    std::string name = options.log;
    std::vector<std::string> names = logArchiveNames(archives);
    if (names.empty()) {
        std::fprintf(stderr, "hovi: no archived log in %s; hovi download keeps one of every log it downloads\n",
            archives.c_str());
        return EXIT_USAGE;
    }
    if (name.empty() || std::find(names.begin(), names.end(), name) == names.end()) {
        std::vector<ArchivedLogSummary> logs = listLogArchives(archives);
        if (!name.empty() || logs.empty()) {
            std::fprintf(stderr, "hovi: no archived log '%s' in %s; the logs are %s (hovi logs shows them)\n",
                name.c_str(), archives.c_str(), namesText(logs).c_str());
            return EXIT_USAGE;
        }
        name = logs.front().name;
    }

    if (checkSettingsFolder(options.folder) != EXIT_DONE || makeOutputFolder(options.folder) != EXIT_DONE)
        return EXIT_FILE;

    LogArchive archive;
    ArchiveStatus opened = openLogArchive(archives, name, &archive);
    archive.name = name;
    if (opened.result == ARCHIVE_NOT_FOUND) {
        std::fprintf(stderr, "hovi: the archived log '%s' is gone from %s (hovi logs shows what is there)\n",
            name.c_str(), archives.c_str());
        return EXIT_USAGE;
    }
    if (opened.result == ARCHIVE_RECORD_BROKEN) {
        std::fprintf(stderr, "hovi: %s: none of the log's blocks can be trusted; download the log again\n",
            archiveStatusText(opened).c_str());
        return EXIT_FILE;
    }
    if (!archiveUsable(opened)) {
        std::fprintf(stderr, "hovi: %s; check the file and its permissions\n", archiveStatusText(opened).c_str());
        return EXIT_FILE;
    }
    ArchivedLogSummary summary = summarizeLogArchive(archive, opened);

    // The clocks of the log's last download, as that download read them: the
    // same files however long after it the export runs.
    const ArchiveLogState& state = archive.record.state;
    WeekFixPolicy policy { options.weekFix, std::nullopt, state.hostUtc };
    if (options.weekFix.kind == WEEK_FIX_AUTO)
        policy.deviceClock = state.deviceClock;
    std::span<const unsigned char> records = archivedLogBytes(archive);
    GpxFilesReport report;
    GpxWriteResult result = writeGpxFiles(records.data(), static_cast<int>(records.size()),
        options.perTrack ? GPX_FILE_PER_TRACK : GPX_ONE_FILE, options.folder.path == "." ? "" : options.folder.path,
        policy, GPX_ALL_RECORDS, &report);
    const char* word = resultWord(result, report);
    bool done = std::string(word) == "ok";

    FileOutcomes outcomes = fileOutcomesOf(report.files, report.skipped);
    const std::vector<std::string>& files = outcomes.files;

    bool printed = true;
    if (options.json) {
        nlohmann::ordered_json out = {
            { "result", word },
            { "log", name },
            { "points", done ? summary.points : report.recordsWritten },
            { "tracks", report.trackCount },
            { "files", files },
            { "file_states", outcomes.states },
            { "skipped", outcomes.skipped },
            { "complete", summary.complete() },
            { "blocks_missing", summary.blocksMissing },
        };
        out["week_fix"] = {
            { "mode", weekFixModeText(options.weekFix) },
            { "device_rolled", report.weekFix.deviceRolled },
            { "records_shifted", report.weekFix.recordsShifted },
        };
        printed = printJsonLine(out);
    } else {
        for (const std::string& file : files)
            printed = std::printf("%s\n", file.c_str()) > 0 && printed;
        if (done)
            printed = std::printf("Exported %d points in %d tracks of %s into %zu file%s (%d new, %d updated, %d "
                                  "unchanged)",
                          summary.points, report.trackCount, name.c_str(), files.size(), files.size() == 1 ? "" : "s",
                          outcomes.counts[GPX_FILE_NEW], outcomes.counts[GPX_FILE_UPDATED], outcomes.counts[GPX_FILE_UNCHANGED])
                    > 0
                && printed;
        else
            printed = std::printf("Export of %s failed after %d points", name.c_str(), report.recordsWritten) > 0
                && printed;
        if (!summary.complete())
            std::printf("; the archive misses %d of the log's %d blocks", summary.blocksMissing,
                summary.blocksStored + summary.blocksMissing);
        std::printf(".\n");
        if (report.weekFix.recordsShifted > 0)
            std::printf("Dates corrected for the GPS week rollover: %lld of %d points moved%s.\n",
                report.weekFix.recordsShifted, report.recordsWritten,
                report.weekFix.deviceRolled ? " (the logger's clock was rolled)" : "");
        for (const SkippedGpxFile& file : report.skipped)
            std::printf("Not written: %s: %s.\n", file.path.c_str(), file.reason.c_str());
        printed = std::fflush(stdout) == 0 && printed;
    }
    if (!summary.complete())
        std::fprintf(stderr, "hovi: the archive of %s misses %d of the log's %d blocks%s: the files hold only the "
                             "points before them; download the log again to fetch them\n",
            name.c_str(), summary.blocksMissing, summary.blocksStored + summary.blocksMissing,
            opened.result == ARCHIVE_DAMAGED ? " (damaged ones left out)" : "");
    if (std::string(word) == "no points")
        std::fprintf(stderr, "hovi: the archive of %s holds no point; no file was written\n", name.c_str());
    else if (!done)
        std::fprintf(stderr, "hovi: %s\n", fileFailureSentence(report.failure, result == GPX_WRITE_FAILED, report.skipped).c_str());

    if (!printed || !done)
        return EXIT_FILE;
    return EXIT_DONE;
}
