#include "logger/log_download.h"

#include "output/gpx_files.h"
#include "output/output_file.h"
#include "output/part_file.h"
#include "output/point_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Whether one of the places a file of the download could go takes a file:
// in one-file mode a folder that takes none ends the download after its first
// block, so that the user learns it then and not after the whole log has come.
// *error gets why the last place (the folder itself) took none.
bool outputFolderTakesFiles(const std::string& folder, int* error)
{
    for (const std::string& location : outputLocations(folder)) {
        PartFile probe;
        if (createPartFile(location, "probe.gpx", &probe)) {
            discardPartFile(&probe);
            return true;
        }
        *error = errno;
    }
    return false;
}

// The line's step: the log image, with the folder checked after the first
// block in one-file mode.
struct LineStep {
    LogImage image;
    LogResult result = LOG_OK;
    bool folderRefused = false;
    int folderError = 0;  // why it refused (errno)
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
            step.folderRefused = !outputFolderTakesFiles(setup.folder, &step.folderError);
        }
    };
    step.result = fetchLogImage(port, info, setup.archive, fetchProgress, keepFetching, &step.image, fetch);
    return step;
}

// How many tracks begin in the whole records of bytes (the first always does).
int tracksBegunIn(const std::vector<unsigned char>& bytes)
{
    int tracks = 0;
    int number = 0;
    for (std::size_t offset = 0; offset + LOG_RECORD_SIZE <= bytes.size(); offset += LOG_RECORD_SIZE)
        tracks += beginsTrack(decodeLogPoint(bytes.data() + offset), ++number) ? 1 : 0;
    return tracks;
}

int wholeRecordsIn(const std::vector<unsigned char>& bytes)
{
    return static_cast<int>(bytes.size() / LOG_RECORD_SIZE);
}

// The files' step, from what came: all of it after a line failure, only
// whole tracks after a stop, after the same log's points that the archive
// holds from before readStart (so that a track the ring cut at its start
// stays one track in one file). Blank and impossible records are no points:
// the files, their names and the date correction see only the points.
// Returns the tracks begun in the files that hold a point of the logger's.
int writeFiles(const LineStep& line, const DownloadSetup& setup, DownloadReport* report)
{
    const LogImage& image = line.image;
    PointRecords fresh = pointRecordsOf(image.bytes.data(), image.records);
    PointRecords earlier = pointRecordsOf(image.earlier.data(), wholeRecordsIn(image.earlier));
    report->leftOut = { fresh.blank, fresh.impossibleTime, fresh.impossiblePlace };
    std::vector<unsigned char> joined;
    if (!earlier.bytes.empty()) {
        joined.reserve(earlier.bytes.size() + fresh.bytes.size());
        joined.insert(joined.end(), earlier.bytes.begin(), earlier.bytes.end());
        joined.insert(joined.end(), fresh.bytes.begin(), fresh.bytes.end());
    }
    const std::vector<unsigned char>& log = earlier.bytes.empty() ? fresh.bytes : joined;
    GpxFilesReport files;
    if (line.folderRefused) {
        const std::string& folder = setup.folder;
        std::string where = folder.empty() ? "the folder hovi runs in" : folder;
        files.failure = "cannot create a file in " + where + " or its card folders: " + std::strerror(line.folderError);
        files.failureError = line.folderError;
        files.skipped.push_back({ folder.empty() ? "." : folder, "no file can be created there" });
        report->filesOutcome = FilesOutcome::FOLDER_REFUSED;
    } else {
        bool stopped = report->lineOutcome == LineOutcome::STOPPED;
        GpxWriteResult written = writeGpxFiles(log.data(), static_cast<int>(log.size()),
            GpxLayout { setup.mode, setup.waypoints }, setup.folder, setup.weekFix,
            stopped ? GPX_WHOLE_TRACKS : GPX_ALL_RECORDS, &files);
        report->filesOutcome = filesOutcomeOf(written);
    }
    report->files = files.files;
    report->skipped = files.skipped;
    report->fileFailure = files.failure;
    report->fileFailureError = files.failureError;
    report->skippedTracks = files.skippedTracks;
    report->weekFix = files.weekFix;
    // The tracks the files took, for the summary: a few milliseconds for a
    // full log, beside minutes on the line.
    report->tracks = gpxTrackFigures(log.data(), files.recordsWritten, setup.weekFix);
    report->newTracks = std::move(files.newTracks);
    report->pointsDownloaded = fresh.points;
    report->earlierPoints = earlier.points;
    if (files.trackCount == 0 || earlier.bytes.empty())
        return files.trackCount;
    // The tracks wholly before readStart are no longer the logger's; one it
    // cut at its start is.
    bool cutTrack = !fresh.bytes.empty() && !(decodeLogPoint(fresh.bytes.data()).flags & LOG_FLAG_TRACK_START);
    return std::max(0, files.trackCount - tracksBegunIn(earlier.bytes) + (cutTrack ? 1 : 0));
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
