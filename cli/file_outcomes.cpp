/*
 * Turns the GPX writer's results into the words, counts and lines that download and export share.
 * fileOutcomesOf gathers them once; the JSON and text helpers then read that one value, so both
 * forms agree.
 */
#include "cli/file_outcomes.h"

#include "platform/c_format.h"

#include <cstdio>

FileOutcomes fileOutcomesOf(const std::vector<GpxFileResult>& files, const std::vector<SkippedGpxFile>& skipped)
{
    FileOutcomes outcomes;
    // Set to empty objects because a default JSON value is null; with no files the output then
    // shows {}.
    outcomes.states = nlohmann::ordered_json::object();
    outcomes.skipped = nlohmann::ordered_json::object();
    for (const GpxFileResult& file : files) {
        outcomes.files.push_back(file.path);
        outcomes.states[file.path] = gpxFileOutcomeWord(file.outcome);
        // The outcome is the index, so counts needs a slot for every value of that enum.
        ++outcomes.counts[file.outcome];
    }
    for (const SkippedGpxFile& file : skipped)
        outcomes.skipped[file.path] = file.reason;
    return outcomes;
}

// Builds the failure and what to do about it: free space after a failed write, another folder
// after a failed create. An empty failure gets a general text instead.
std::string fileFailureSentence(const std::string& failure, bool writeFailed,
    const std::vector<SkippedGpxFile>& skipped)
{
    if (writeFailed)
        return (failure.empty() ? "a GPX file could not be written (disk full or an I/O error)" : failure)
            + "; free some space and try again";
    if (failure.empty())
        return "a GPX file could not be created; give another folder with -d";
    // Only the last skipped file decides the advice; the empty test must come first because back()
    // needs an element.
    bool otherFile = !skipped.empty() && skipped.back().cause == GPX_SKIP_OTHER_FILE;
    return failure + (otherFile ? "; move that file away, or give another folder with -d" : "; give another folder with -d");
}

void addFilesJson(nlohmann::ordered_json& out, const FileOutcomes& outcomes)
{
    out["files"] = outcomes.files;
    out["file_states"] = outcomes.states;
    out["skipped"] = outcomes.skipped;
}

nlohmann::ordered_json weekFixJson(const WeekFixMode& mode, const WeekFixSummary& summary)
{
    return {
        { "mode", weekFixModeText(mode) },
        { "device_rolled", summary.deviceRolled },
        { "records_shifted", summary.recordsShifted },
    };
}

std::string intoFilesText(const FileOutcomes& outcomes)
{
    // One new file gives "into 1 file (1 new, 0 updated, 0 unchanged)"; 0 files take the plural.
    return formatC("into %zu file%s (%d new, %d updated, %d unchanged)", outcomes.files.size(),
        outcomes.files.size() == 1 ? "" : "s", outcomes.counts[GPX_FILE_NEW], outcomes.counts[GPX_FILE_UPDATED],
        outcomes.counts[GPX_FILE_UNCHANGED]);
}

// Prints the paths first, one to a line, then the summary, the notes, the date correction and the
// skipped files. The result covers the paths and the summary; callers flush stdout to catch the
// rest.
bool printFilesReport(const FileOutcomes& outcomes, const FilesReportText& text, const WeekFixSummary& weekFix,
    const std::vector<SkippedGpxFile>& skipped)
{
    bool printed = true;
    // printf stands before && so that one failed line does not keep the others from being tried.
    for (const std::string& file : outcomes.files)
        printed = std::printf("%s\n", file.c_str()) > 0 && printed;
    printed = std::printf("%s", text.summary.c_str()) > 0 && printed;
    // The full stop is added here, so callers can append to the summary until the end.
    std::printf(".\n");
    for (const std::string& note : text.notes)
        std::printf("%s", note.c_str());
    // Left out when no date moved; the remark on the rolled clock is added only if the device's
    // own clock was off too.
    if (weekFix.recordsShifted > 0)
        std::printf("Dates corrected for the GPS week rollover: %lld of %d points moved%s.\n", weekFix.recordsShifted,
            text.points, weekFix.deviceRolled ? text.clockRolled : "");
    for (const SkippedGpxFile& file : skipped)
        std::printf("Not written: %s: %s.\n", file.path.c_str(), file.reason.c_str());
    return printed;
}
