#include "cli/file_outcomes.h"

FileOutcomes fileOutcomesOf(const std::vector<GpxFileResult>& files, const std::vector<SkippedGpxFile>& skipped)
{
    FileOutcomes outcomes;
    outcomes.states = nlohmann::ordered_json::object();
    outcomes.skipped = nlohmann::ordered_json::object();
    for (const GpxFileResult& file : files) {
        outcomes.files.push_back(file.path);
        outcomes.states[file.path] = gpxFileOutcomeWord(file.outcome);
        ++outcomes.counts[file.outcome];
    }
    for (const SkippedGpxFile& file : skipped)
        outcomes.skipped[file.path] = file.reason;
    return outcomes;
}

std::string fileFailureSentence(const std::string& failure, bool writeFailed,
    const std::vector<SkippedGpxFile>& skipped)
{
    if (writeFailed)
        return (failure.empty() ? "a GPX file could not be written (disk full or an I/O error)" : failure)
            + "; free some space and try again";
    if (failure.empty())
        return "a GPX file could not be created; give another folder with -d";
    bool otherFile = !skipped.empty() && skipped.back().reason == GPX_OTHER_FILE_REASON;
    return failure + (otherFile ? "; move that file away, or give another folder with -d" : "; give another folder with -d");
}
