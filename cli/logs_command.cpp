/*
 * Prints the archived logs of a folder, or the tracks of one of them, as text or as a single JSON
 * array. Both commands gather their data first and then print, folding the outcome of the prints
 * into one flag that ends as EXIT_DONE or EXIT_FILE. The track listing turns the archive's bytes
 * into point records and takes its figures from the GPX code.
 */
#include "cli/logs_command.h"

#include "cli/archive_text.h"
#include "cli/export_command.h"
#include "cli/json_output.h"
#include "cli/track_summary.h"
#include "logger/archive_list.h"
#include "logger/log_archive.h"
#include "output/gpx_files.h"
#include "output/log_point.h"
#include "output/point_records.h"
#include "platform/c_format.h"

#include <cstdio>

namespace {

// Gives JSON null for empty text, so a reader of the output can tell an absent time from a written
// one. Both branches name the JSON type because ?: needs a common type.
nlohmann::ordered_json nullIfEmpty(const std::string& text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// A list of string and value pairs becomes a JSON object, and ordered_json keeps the keys in the
// order written here. The version texts go in as stored, whereas printLogText passes them through
// printableText.
nlohmann::ordered_json logJson(const ArchivedLogSummary& log)
{
    return {
        { "name", log.name },
        { "first_record_time", nullIfEmpty(log.firstRecordTime) },
        { "last_record_time", nullIfEmpty(log.lastRecordTime) },
        { "points", log.points },
        { "tracks", log.tracks },
        { "bytes", log.logBytes },
        { "stored_bytes", log.storedBytes },
        { "complete", log.complete() },
        { "blocks_stored", log.blocksStored },
        { "blocks_missing", log.blocksMissing },
        { "state", archiveOpenedWord(log.opened) },
        { "hardware", log.hardware },
        { "software", log.software },
        { "log", log.log },
        { "last_downloaded", nullIfEmpty(utcTimeText(log.lastDownloadUtc)) },
    };
}

// False when printf reports an error, which it does with a negative count.
bool printLogText(const ArchivedLogSummary& log)
{
    std::string records = log.firstRecordTime.empty() ? "none"
                                                       : log.firstRecordTime + " to " + log.lastRecordTime;
    std::string downloaded = log.lastDownloadUtc == 0 ? "never" : utcTimeText(log.lastDownloadUtc);
    return std::printf("\n%s\n  records:    %s\n  points:     %d in %d track%s, %s\n  blocks:     %s\n"
                       "  versions:   %s / %s / %s\n  downloaded: %s\n",
               log.name.c_str(), records.c_str(), log.points, log.tracks, log.tracks == 1 ? "" : "s",
               pluralCount(log.logBytes, "byte", "bytes").c_str(), archiveCompletenessText(log).c_str(),
               printableText(log.hardware).c_str(), printableText(log.software).c_str(),
               printableText(log.log).c_str(), downloaded.c_str())
        > 0;
}

} // namespace

ExitCode runLogsCommand(const std::string& folder, bool json)
{
    std::vector<ArchivedLogSummary> logs = listLogArchives(folder);
    bool printed = true;
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const ArchivedLogSummary& log : logs)
            out.push_back(logJson(log));
        printed = printJsonLine(out);
    } else if (logs.empty()) {
        printed = std::printf("No archived logs in %s: hovi download keeps one of every log it downloads.\n",
                      folder.c_str())
            > 0;
    } else {
        printed = std::printf("%zu archived log%s in %s, newest first:\n", logs.size(), logs.size() == 1 ? "" : "s",
                      folder.c_str())
            > 0;
        // The call stands before && so that the remaining logs are still printed after one has
        // failed.
        for (const ArchivedLogSummary& log : logs)
            printed = printLogText(log) && printed;
    }
    // printf may do no more than fill the buffer, so a full disk can first show at the flush.
    // fflush stands first so that it runs even when an earlier print failed.
    printed = std::fflush(stdout) == 0 && printed;
    return printed ? EXIT_DONE : EXIT_FILE;
}

ExitCode runLogTracksCommand(const std::string& folder, const std::string& log, bool json)
{
    std::string name;
    if (!chooseArchivedLog(folder, log, &name))
        return EXIT_USAGE;
    LogArchive archive;
    ArchiveStatus opened;
    if (ExitCode open = openArchivedLog(folder, name, &archive, &opened); open != EXIT_DONE)
        return open;
    // The dates as an export writes them by default.
    const ArchiveLogState& state = archive.record.state;
    // The clock and host time come from the archive's record, not from the present moment, so a
    // later listing judges the dates by the same values.
    WeekFixPolicy policy { WeekFixMode { WEEK_FIX_AUTO, 0 }, state.deviceClock, state.hostUtc };
    std::span<const unsigned char> bytes = archivedLogBytes(archive);
    // The division counts whole records and drops a shorter tail: two and a half records give 2.
    PointRecords points = pointRecordsOf(bytes.data(), static_cast<int>(bytes.size() / LOG_RECORD_SIZE));
    std::vector<TrackFigures> tracks = gpxTrackFigures(points.bytes.data(), points.points, policy);

    bool printed = true;
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        // Tracks are numbered from 1 in both forms, so index 0 becomes track 1.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            out.push_back(trackJson(static_cast<int>(i) + 1, tracks[i]));
        printed = printJsonLine(out);
    } else {
        printed = std::printf("%s: %zu track%s\n", name.c_str(), tracks.size(), tracks.size() == 1 ? "" : "s") > 0;
        for (std::size_t i = 0; i < tracks.size(); ++i)
            printed = std::printf("%s\n", trackLineText(static_cast<int>(i) + 1, tracks[i]).c_str()) > 0 && printed;
    }
    printed = std::fflush(stdout) == 0 && printed;
    return printed ? EXIT_DONE : EXIT_FILE;
}
