#pragma once
// What a download or an export did to its files, as the command line tells
// it: the paths, each one's state for the JSON, the counts for the summary.

#include "output/gpx_file_policy.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct FileOutcomes {
    std::vector<std::string> files;  // the files that now hold the records, in order
    nlohmann::ordered_json states;   // path -> "new", "updated" or "unchanged"
    nlohmann::ordered_json skipped;  // path -> why its records were not written
    int counts[3] = { 0, 0, 0 };     // files by GpxFileOutcome
};

FileOutcomes fileOutcomesOf(const std::vector<GpxFileResult>& files, const std::vector<SkippedGpxFile>& skipped);

// The last file failure (the file and the cause, or empty) and what to do
// about it: free space after a failed write, move away a file that stands
// under a name, or give another folder.
std::string fileFailureSentence(const std::string& failure, bool writeFailed,
    const std::vector<SkippedGpxFile>& skipped);
