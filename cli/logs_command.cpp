#include "cli/logs_command.h"

#include "cli/archive_text.h"
#include "cli/json_output.h"
#include "logger/archive_list.h"

#include <cstdio>

namespace {

nlohmann::ordered_json nullIfEmpty(const std::string& text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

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

bool printLogText(const ArchivedLogSummary& log)
{
    std::string records = log.firstRecordTime.empty() ? "none"
                                                       : log.firstRecordTime + " to " + log.lastRecordTime;
    std::string downloaded = log.lastDownloadUtc == 0 ? "never" : utcTimeText(log.lastDownloadUtc);
    return std::printf("\n%s\n  records:    %s\n  points:     %d in %d track%s, %lld bytes\n  blocks:     %s\n"
                       "  versions:   %s / %s / %s\n  downloaded: %s\n",
               log.name.c_str(), records.c_str(), log.points, log.tracks, log.tracks == 1 ? "" : "s",
               static_cast<long long>(log.logBytes), archiveCompletenessText(log).c_str(),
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
        for (const ArchivedLogSummary& log : logs)
            printed = printLogText(log) && printed;
    }
    printed = std::fflush(stdout) == 0 && printed;
    return printed ? EXIT_DONE : EXIT_FILE;
}
