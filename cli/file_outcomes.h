#pragma once
// What a download or an export did to its files, as the command line tells
// it: the paths, each one's state for the JSON, the counts for the summary,
// and the report both commands print from them.

#include "output/gpx_file_policy.h"
#include "output/week_fix_mode.h"
#include "output/week_rollover.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct FileOutcomes {
    std::vector<std::string> files;  // the files that now hold the records, in order
    nlohmann::ordered_json states;   // path -> "new", "updated" or "unchanged"
    nlohmann::ordered_json skipped;  // path -> why its records were not written
    nlohmann::ordered_json nameTaken;  // path of a file that holds other tracks -> the file beside it that holds these
    std::vector<std::string> clashes;  // the same as lines: "X holds other tracks: wrote X-2.gpx beside it"
    int counts[3] = { 0, 0, 0 };     // files by GpxFileOutcome
};

FileOutcomes fileOutcomesOf(const std::vector<GpxFileResult>& files, const std::vector<SkippedGpxFile>& skipped);

// How the command line says to write into another folder.
constexpr char ANOTHER_FOLDER_OPTION[] = "give another folder with -d";

// The last file failure (the file and the cause, or empty) and what to do
// about it, as its errno tells (0: none): free space, make the folder
// writable, check the disk; move away the files that hold every name; else
// anotherFolder.
std::string fileFailureSentence(const std::string& failure, int error, bool writeFailed,
    const std::vector<SkippedGpxFile>& skipped, const char* anotherFolder = ANOTHER_FOLDER_OPTION);

// Adds "files", "file_states", "skipped" and "name_taken" to out, in that order.
void addFilesJson(nlohmann::ordered_json& out, const FileOutcomes& outcomes);

// "week_fix": the mode and what the correction found and did.
nlohmann::ordered_json weekFixJson(const WeekFixMode& mode, const WeekFixSummary& summary);

// "into 2 files (1 new, 1 updated, 0 unchanged)".
std::string intoFilesText(const FileOutcomes& outcomes);

// The text of a files report besides the files themselves.
struct FilesReportText {
    std::string summary;             // the sentence after the paths, without its full stop
    std::vector<std::string> notes;  // lines after it, each with its line end
    int points = 0;                  // the points the rollover line counts
    const char* clockRolled = "";    // said after the rollover line's count when the device's clock is rolled
};

// Prints each file on its line, the summary and its full stop, the notes,
// the rollover line when dates were moved, and each name not written. false
// when a path or the summary could not be printed.
bool printFilesReport(const FileOutcomes& outcomes, const FilesReportText& text, const WeekFixSummary& weekFix,
    const std::vector<SkippedGpxFile>& skipped);
