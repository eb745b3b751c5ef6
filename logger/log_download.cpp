#include "logger/log_download.h"

#include "output/gpx_files.h"
#include "output/output_file.h"
#include "output/part_file.h"
#include "output/point_records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Whether one of the places a file of the download could go takes a file:
// in one-file mode a folder that takes none ends the download after its first
// block, so that the user learns it then and not after the whole log has come.
bool outputFolderTakesFiles(const std::string& folder)
{
    for (const std::string& location : outputLocations(folder)) {
        PartFile probe;
        if (createPartFile(location, "probe.gpx", &probe)) {
            discardPartFile(&probe);
            return true;
        }
    }
    return false;
}

// The line's step: the log image, with the folder checked after the first
// block in one-file mode.
struct LineStep {
    LogImage image;
    LogResult result = LOG_OK;
    bool folderRefused = false;
};

LineStep fetchImage(SerialPort& port, const LogInfo& info, const DownloadSetup& setup,
    const DownloadProgressFn& progress, const KeepGoingFn& keepGoing, FetchReport* fetch)
{
    LineStep step;
    bool folderChecked = false;
    KeepGoingFn keepFetching = [&] {
        if (keepGoing && !keepGoing())
            return false;
        return !step.folderRefused;
    };
    DownloadProgressFn fetchProgress = [&](const DownloadProgress& shown) {
        if (progress)
            progress(shown);
        if (setup.mode == GPX_ONE_FILE && !folderChecked && shown.kind == ProgressKind::BLOCKS
            && shown.pointsDone > 0) {
            folderChecked = true;
            step.folderRefused = !outputFolderTakesFiles(setup.folder);
        }
    };
    step.result = fetchLogImage(port, info, setup.archive, fetchProgress, keepFetching, &step.image, fetch);
    return step;
}

// The files' step, from what came: all of it after a line failure, only
// whole tracks after a stop. Returns the tracks begun in the files.
int writeFiles(const LineStep& line, const DownloadSetup& setup, DownloadReport* report)
{
    GpxFilesReport files;
    // Blank and impossible records are no points: the files, their names and
    // the date correction see only the points.
    PointRecords points = pointRecordsOf(line.image.bytes.data(), line.image.records);
    report->leftOut = { points.blank, points.impossibleTime, points.impossiblePlace };
    if (line.folderRefused) {
        const std::string& folder = setup.folder;
        std::string where = folder.empty() ? "the folder hovi runs in" : folder;
        files.failure = "cannot create a file in " + where + " or its card folders";
        files.skipped.push_back({ folder.empty() ? "." : folder, "no file can be created there" });
        report->filesOutcome = FilesOutcome::FOLDER_REFUSED;
    } else {
        bool stopped = report->lineOutcome == LineOutcome::STOPPED;
        GpxWriteResult written = writeGpxFiles(points.bytes.data(), static_cast<int>(points.bytes.size()),
            GpxLayout { setup.mode, setup.waypoints }, setup.folder, setup.weekFix, stopped ? GPX_WHOLE_TRACKS : GPX_ALL_RECORDS, &files);
        report->filesOutcome = filesOutcomeOf(written);
    }
    report->files = files.files;
    report->skipped = files.skipped;
    report->fileFailure = files.failure;
    report->skippedTracks = files.skippedTracks;
    report->weekFix = files.weekFix;
    // The tracks the files took, for the summary: a few milliseconds for a
    // full log, beside minutes on the line.
    report->tracks = gpxTrackFigures(points.bytes.data(), files.recordsWritten, setup.weekFix);
    report->newTracks = std::move(files.newTracks);
    report->pointsDownloaded = points.points;
    return files.trackCount;
}

// The file failure that the progress line shows once the files are written.
// Per-track mode skips a track whose name is taken without one: the other
// tracks still get their files, and the report names the one skipped.
std::optional<ProgressKind> fileFailureShown(const DownloadReport& report, GpxFileMode mode)
{
    if (report.lineOutcome == LineOutcome::STOPPED)
        return std::nullopt;
    switch (report.filesOutcome) {
    case FilesOutcome::WRITE_FAILED: return ProgressKind::FILE_WRITE_FAILED;
    case FilesOutcome::FOLDER_REFUSED: return ProgressKind::FILE_NOT_CREATED;
    case FilesOutcome::NAME_TAKEN:
        if (report.lineOutcome == LineOutcome::OK && mode == GPX_ONE_FILE)
            return ProgressKind::FILE_NOT_CREATED;
        return std::nullopt;
    default: return std::nullopt;
    }
}

} // namespace

bool downloadComplete(const DownloadReport& report)
{
    return report.lineOutcome == LineOutcome::OK && report.filesOutcome == FilesOutcome::WRITTEN
        && report.skipped.empty();
}

DownloadEnding downloadEndingOf(const DownloadReport& report)
{
    return downloadEndingOf(report.lineOutcome, report.filesOutcome, report.pointsDownloaded, !report.skipped.empty());
}

DownloadReport downloadLog(SerialPort& port, LogInfo* info, const DownloadSetup& setup,
    const DownloadProgressFn& progress, const KeepGoingFn& keepGoing)
{
    DownloadReport report;
    if (LogResult login = loggerLogin(port); login != LOG_OK) {
        report.lineOutcome = loginOutcomeOf(login);
        return report;
    }
    LogResult pointers = queryLogInfo(port, info);
    if (pointers != LOG_OK) {
        loggerLogout(port);
        report.lineOutcome = lineOutcomeOf(pointers);
        return report;
    }
    LineStep line = fetchImage(port, *info, setup, progress, keepGoing, &report.fetch);
    loggerLogout(port);
    if (report.fetch.archiveError.result == ARCHIVE_BUSY) {
        // Another download of this log is under way: its files and its
        // archive are left to it.
        report.lineOutcome = LineOutcome::ARCHIVE_BUSY;
        return report;
    }
    // A folder that takes no file let the line go; the line itself was fine.
    if (line.folderRefused)
        report.lineOutcome = LineOutcome::OK;
    else if (report.fetch.stopped)
        report.lineOutcome = LineOutcome::STOPPED;
    else
        report.lineOutcome = lineOutcomeOf(line.result);
    int tracksWritten = writeFiles(line, setup, &report);
    if (std::optional<ProgressKind> failure = fileFailureShown(report, setup.mode); failure && progress)
        progress({ *failure, line.image.points, info->pointCount, line.image.tracks, report.fetch.errorCount,
            report.fetch.errorBudget });

    std::vector<std::string> paths;
    for (const GpxFileResult& file : report.files)
        paths.push_back(file.path);
    noteArchivedDownload(setup.archive, paths, &report.fetch);
    info->trackCount = tracksWritten > 0 ? tracksWritten : line.image.tracks;
    return report;
}
