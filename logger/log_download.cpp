#include "logger/log_download.h"

#include "output/gpx_files.h"
#include "output/output_file.h"
#include "output/part_file.h"

#include <cstdint>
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

} // namespace

LogResult downloadLog(SerialPort& port, LogInfo* info, GpxFileMode mode, const std::string& folder,
    const DownloadProgressFn& progress, DownloadReport* report, const WeekFixPolicy& weekFix,
    const KeepGoingFn& keepGoing, const ArchiveUse& archive)
{
    DownloadReport local;
    DownloadReport* out = report ? report : &local;
    LogResult result = loggerLogin(port);
    if (result != LOG_OK) {
        out->loginRefused = true;
        return result;
    }
    result = queryLogInfo(port, info);
    if (result != LOG_OK) {
        loggerLogout(port);
        return result;
    }

    bool folderRefused = false;
    KeepGoingFn keepFetching = [&] {
        if (keepGoing && !keepGoing())
            return false;
        return !folderRefused;
    };
    LogImage image;
    bool folderChecked = false;
    DownloadProgressFn fetchProgress = [&](const DownloadProgress& step) {
        if (progress)
            progress(step);
        if (mode == GPX_ONE_FILE && !folderChecked && step.code == LOG_OK && step.pointsDone > 0) {
            folderChecked = true;
            folderRefused = !outputFolderTakesFiles(folder);
        }
    };
    LogResult line = fetchLogImage(port, *info, archive, fetchProgress, keepFetching, &image, &out->fetch);
    loggerLogout(port);
    if (out->fetch.archiveError.result == ARCHIVE_BUSY) {
        // Another download of this log is under way: its files and its
        // archive are left to it.
        out->lineResult = line;
        return LOG_FAILED;
    }
    bool stopped = out->fetch.stopped && !folderRefused;

    // The files, from what came: all of it after a line failure, only whole
    // tracks after a stop.
    GpxFilesReport files;
    GpxWriteResult written = GPX_NOT_CREATED;
    if (folderRefused) {
        // The line was fine; it was let go because no file could take its points.
        line = LOG_OK;
        std::string where = folder.empty() ? "the folder hovi runs in" : folder;
        files.failure = "cannot create a file in " + where + " or its card folders";
        files.skipped.push_back({ folder.empty() ? "." : folder, "no file can be created there" });
    } else {
        written = writeGpxFiles(image.bytes.data(), static_cast<int>(image.bytes.size()), mode, folder, weekFix,
            stopped ? GPX_WHOLE_TRACKS : GPX_ALL_RECORDS, &files);
    }

    auto tell = [&](LogResult code) {
        if (progress)
            progress({ code, image.records, info->pointCount, image.tracks, out->fetch.errorCount,
                out->fetch.errorBudget });
    };
    if (stopped) {
        result = LOG_FAILED;
    } else {
        // "OK" only once every file is whole on the device. No file at all
        // counts as a file error, whatever stopped the line. A name held by a
        // file with more than a broken download got leaves the line's failure
        // the answer.
        result = line;
        switch (written) {
        case GPX_WRITTEN:
            break;
        case GPX_WRITE_FAILED:
            result = LOG_FILE_WRITE_ERROR;
            tell(result);
            break;
        case GPX_NAME_TAKEN:
            // Per-track mode skips such a track without a box: the other tracks still get
            // their files, and the report names the one skipped.
            if (result == LOG_OK) {
                result = LOG_FILE_ERROR;
                if (mode == GPX_ONE_FILE)
                    tell(result);
            }
            break;
        case GPX_NOT_CREATED:
            result = LOG_FILE_ERROR;
            if (folderRefused)
                tell(result);
            break;
        }
    }

    std::vector<std::string> paths;
    for (const GpxFileResult& file : files.files)
        paths.push_back(file.path);
    noteArchivedDownload(archive, paths, &out->fetch);

    info->trackCount = files.trackCount > 0 ? files.trackCount : image.tracks;
    out->files = files.files;
    out->skipped = files.skipped;
    out->fileFailure = files.failure;
    out->pointsDownloaded = image.records;
    out->skippedTracks = files.skippedTracks;
    out->errorCount = out->fetch.errorCount;
    out->errorBudget = out->fetch.errorBudget;
    out->lastFailure = out->fetch.lastFailure;
    out->stopped = stopped;
    out->weekFix = files.weekFix;
    out->lineResult = line;
    out->filesResult = written;
    return result;
}
