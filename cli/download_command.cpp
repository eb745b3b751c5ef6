#include "cli/download_command.h"

#include "cli/file_outcomes.h"
#include "cli/interrupts.h"
#include "cli/json_output.h"
#include "cli/logger_session.h"
#include "cli/output_folder.h"
#include "cli/progress_line.h"
#include "logger/log_archive.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "logger/logger_port.h"
#include "nmea/device_clock.h"
#include "output/week_rollover.h"
#include "platform/folder_state.h"
#include "platform/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ctime>

namespace {

const char* resultSentence(int result, bool loginRefused)
{
    if (loginRefused)
        return "the logger refused the login; try again, or switch the logger off and on";
    switch (result) {
    case LOG_TIMEOUT: return "the logger stopped answering (read time-out); check the link and try again";
    case LOG_LINE_LOST:
        return "the logger's line was closed: check the cable or the Bluetooth link, then download again to go on "
               "where it stopped";
    case LOG_BAD_CHECKSUM: return "blocks kept failing their checksum; check the link and try again";
    case LOG_FILE_ERROR: return "a GPX file could not be created; give another folder with -d";
    case LOG_FILE_WRITE_ERROR: return "a GPX file could not be written (disk full or an I/O error); free some space and try again";
    default: return "the logger gave unusable memory pointers or block answers; try again, or switch the logger off and on";
    }
}

} // namespace

const char* downloadResultWord(int result, bool loginRefused)
{
    if (loginRefused)
        return "login refused";
    switch (result) {
    case LOG_OK: return "ok";
    case LOG_TIMEOUT: return "timeout";
    case LOG_LINE_LOST: return "lost";
    case LOG_BAD_CHECKSUM: return "bad checksum";
    case LOG_FILE_ERROR: return "file open";
    case LOG_FILE_WRITE_ERROR: return "file write";
    default: return "failed";
    }
}

void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options)
{
    OutputFolder chosen = chooseOutputFolder(dirOption, dirGiven);
    options->folder = chosen.path;
    options->folderFromSettings = chosen.fromSettings;
}

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options)
{
    const OutputFolder folder { options.folder, options.folderFromSettings };
    if (checkSettingsFolder(folder) != EXIT_DONE)
        return EXIT_FILE;
    SerialPort port;
    std::string firstSentence;
    ExitCode opened = openLoggerSession(device, LOGGER_READ_TIMEOUT_MS, &port, &firstSentence);
    if (opened != EXIT_DONE) {
        if (options.json && opened == EXIT_LOGGER_FAILED)
            printJsonLine({ { "result", "no nmea" } });
        return opened;
    }
    // The port was opened first; the folder is made now, so that a download
    // that cannot reach the logger leaves no empty folder behind.
    if (makeOutputFolder(folder) != EXIT_DONE) {
        closePort(port);
        return EXIT_FILE;
    }

    WeekFixPolicy weekFix { options.weekFix, std::nullopt, static_cast<std::int64_t>(std::time(nullptr)) };
    if (options.weekFix.kind == WEEK_FIX_AUTO) {
        weekFix.deviceClock = deviceClockOf(firstSentence.c_str());
        if (!weekFix.deviceClock)
            weekFix.deviceClock = readDeviceClock(port);
    }

    ArchiveUse archive;
    if (!options.noArchive && settingsArchiveOn())
        archive = ArchiveUse { logArchiveFolder(), options.fullFetch,
            weekFix.deviceClock ? weekFix.deviceClock : deviceClockOf(firstSentence.c_str()), weekFix.hostClock };

    catchInterrupts();
    ProgressLine progressLine;
    LogInfo info {};
    DownloadReport report;
    LogResult result = downloadLog(port, &info, options.perTrack ? GPX_FILE_PER_TRACK : GPX_ONE_FILE,
        options.folder == "." ? "" : options.folder,
        [&](const DownloadProgress& progress) { progressLine.show(progress); }, &report, weekFix,
        [] { return !interrupted(); }, archive);
    progressLine.clear();
    if (report.fetch.archiveError.result == ARCHIVE_BUSY) {
        closePort(port);
        std::string busy = archiveBusyText(report.fetch.archiveError, report.fetch.archiveHolder);
        if (options.json)
            printJsonLine({ { "result", "busy" }, { "archive", { { "error", busy } } } });
        std::fprintf(stderr, "hovi: %s\n", busy.c_str());
        return EXIT_PORT;
    }
    // With no block accepted there is no file either, which the dialog shows
    // as a file error; here the line's own failure is the truer answer.
    if (result == LOG_FILE_ERROR && report.pointsDownloaded == 0 && report.lineResult != LOG_OK)
        result = report.lineResult;
    // A track left out because another file holds its name is not downloaded,
    // wherever it stands in the log.
    if (result == LOG_OK && !report.skipped.empty())
        result = LOG_FILE_ERROR;

    // Erasing is safe only when every point of the log is in a file written now.
    std::string notErased;
    if (report.stopped)
        notErased = "the download was stopped";
    else if (result != LOG_OK)
        notErased = "the download did not succeed";
    else if (!report.skipped.empty())
        notErased = "some tracks were not written, as other files stand under their names";
    bool erased = false;
    if (options.eraseAfter && notErased.empty()) {
        discardInput(port);
        switch (eraseDownloadedLog(port, info)) {
        case ERASE_DONE:
            erased = true;
            break;
        case ERASE_REFUSED:
            notErased = "the logger refused the login for the erase";
            break;
        case ERASE_LOG_CHANGED:
            notErased = "the logger recorded new points during the download; download again";
            break;
        }
    }
    closePort(port);

    FileOutcomes outcomes = fileOutcomesOf(report.files, report.skipped);
    const std::vector<std::string>& files = outcomes.files;
    bool printed = true;
    if (options.json) {
        nlohmann::ordered_json out = {
            { "result", report.stopped ? "stopped" : downloadResultWord(result, report.loginRefused) },
            { "points", result == LOG_OK ? info.pointCount : report.pointsDownloaded },
            { "tracks", info.trackCount < 0 ? 0 : info.trackCount }, { "files", files },
            { "file_states", outcomes.states }, { "skipped", outcomes.skipped },
            { "errors", report.errorCount }, { "budget", report.errorBudget },
        };
        out["week_fix"] = {
            { "mode", weekFixModeText(options.weekFix) },
            { "device_rolled", report.weekFix.deviceRolled },
            { "records_shifted", report.weekFix.recordsShifted },
        };
        if (archive.folder.empty()) {
            out["archive"] = nullptr;
        } else {
            out["archive"] = {
                { "log", report.fetch.archiveLog },
                { "blocks_fetched", report.fetch.blocksFetched },
                { "blocks_reused", report.fetch.blocksReused },
                { "bytes_fetched", report.fetch.bytesFetched },
            };
            if (report.fetch.archiveError.result != ARCHIVE_OK)
                out["archive"]["error"] = archiveStatusText(report.fetch.archiveError);
        }
        if (options.eraseAfter)
            out["erased"] = erased;
        printed = printJsonLine(out);
    } else {
        for (const std::string& file : files)
            printed = std::printf("%s\n", file.c_str()) > 0 && printed;
        if (result == LOG_OK)
            printed = std::printf("Downloaded %d points in %d tracks into %zu file%s (%d new, %d updated, %d unchanged)",
                          info.pointCount, info.trackCount, files.size(), files.size() == 1 ? "" : "s",
                          outcomes.counts[GPX_FILE_NEW], outcomes.counts[GPX_FILE_UPDATED], outcomes.counts[GPX_FILE_UNCHANGED]) > 0
                && printed;
        else
            printed = std::printf("Download failed after %d points", report.pointsDownloaded) > 0 && printed;
        if (report.errorCount > 0)
            std::printf(" (%d of %d retries used)", report.errorCount, report.errorBudget);
        std::printf(".\n");
        if (!archive.folder.empty())
            std::printf("%lld bytes from the logger, %lld from the log archive.\n",
                static_cast<long long>(report.fetch.bytesFetched), static_cast<long long>(report.fetch.bytesReused));
        if (report.weekFix.recordsShifted > 0)
            std::printf("Dates corrected for the GPS week rollover: %lld of %d points moved%s.\n",
                report.weekFix.recordsShifted, report.pointsDownloaded,
                report.weekFix.deviceRolled ? " (the logger's clock is rolled)" : "");
        for (const SkippedGpxFile& file : report.skipped)
            std::printf("Not written: %s: %s.\n", file.path.c_str(), file.reason.c_str());
        if (options.eraseAfter)
            std::printf(erased ? "The logger's memory was erased.\n" : "Nothing was erased: %s.\n", notErased.c_str());
        printed = std::fflush(stdout) == 0 && printed;
    }
    if (report.fetch.archiveError.result != ARCHIVE_OK)
        std::fprintf(stderr, "hovi: the log archive keeps only part of this download: %s\n",
            archiveStatusText(report.fetch.archiveError).c_str());
    if (report.stopped)
        std::fprintf(stderr, "hovi: download stopped; the unfinished file was removed, the logger keeps its log\n");
    else if (result == LOG_FILE_ERROR || result == LOG_FILE_WRITE_ERROR)
        std::fprintf(stderr, "hovi: %s\n", fileFailureSentence(report.fileFailure, result == LOG_FILE_WRITE_ERROR, report.skipped).c_str());
    else if (result != LOG_OK)
        std::fprintf(stderr, "hovi: %s\n", resultSentence(result, report.loginRefused));
    else if (options.eraseAfter && !erased)
        std::fprintf(stderr, "hovi: nothing was erased: %s\n", notErased.c_str());

    if (report.stopped)
        return interruptExitCode();
    if (!printed)
        return EXIT_FILE;
    if (result == LOG_FILE_ERROR || result == LOG_FILE_WRITE_ERROR)
        return EXIT_FILE;
    if (result != LOG_OK || (options.eraseAfter && !erased))
        return EXIT_LOGGER_FAILED;
    return EXIT_DONE;
}
