#pragma once
// Texts about archived logs that the logs and export commands print.

#include "logger/archive_list.h"

#include <cstdint>
#include <string>

// UTC seconds as "2026-12-16T22:01:14Z"; "" for 0 (none recorded).
std::string utcTimeText(std::int64_t utc);

// text with control characters shown as '?': version texts come from the
// logger and must not steer the terminal.
std::string printableText(const std::string& text);

// How much of the log an archive holds: "complete", "2 of 5 blocks missing",
// "2 of 5 blocks missing (damaged blocks left out)", "record unreadable: no block usable".
std::string archiveCompletenessText(const ArchivedLogSummary& log);

// The word for how an archive opened: "ok", "damaged", "record broken", "unreadable".
const char* archiveOpenedWord(const ArchiveStatus& opened);
