/*
 * Turns the results of a run's GPX files into what the command line tells about them.
 * fileOutcomesOf folds the results once into a FileOutcomes, and the JSON fields, the short count
 * phrase and the printed report are all read from that value, so they agree with each other.
 * fileFailureSentence works apart from it, from the failure text, the errno and the skipped files.
 */
#include "cli/file_outcomes.h"

#include "platform/c_format.h"

#include <cerrno>
#include <cstdio>

namespace {

std::string bareName(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What became of the file beside the one whose name was taken.
std::string besideText(const GpxFileResult& file)
{
    std::string name = bareName(file.path);
    switch (file.outcome) {
    case GPX_FILE_NEW: return "wrote " + name + " beside it";
    case GPX_FILE_UPDATED: return "updated " + name + " beside it";
    case GPX_FILE_UNCHANGED: return name + " beside it holds these already";
    }
    // The switch has no default, so a value it does not word comes here and gives the bare name.
    return name;
}

// What to do about a failed file call, by its errno; empty when it tells nothing.
std::string errorAdvice(int error, const char* anotherFolder)
{
    switch (error) {
    case ENOSPC:
    // A used-up disk quota has the same remedy as a full disk.
    case EDQUOT: return "free some space and try again";
    case EFBIG: return "the file is too large for the folder's file system; " + std::string(anotherFolder);
    case EACCES:
    case EPERM: return "make the folder writable, or " + std::string(anotherFolder);
    case EROFS: return "the folder is read-only; " + std::string(anotherFolder);
    case EIO: return "check the disk or card, then try again";
    default: return "";
    }
}

} // namespace

FileOutcomes fileOutcomesOf(const std::vector<GpxFileResult>& files, const std::vector<SkippedGpxFile>& skipped)
{
    FileOutcomes outcomes;
    outcomes.states = nlohmann::ordered_json::object();
    outcomes.skipped = nlohmann::ordered_json::object();
    outcomes.nameTaken = nlohmann::ordered_json::object();
    for (const GpxFileResult& file : files) {
        outcomes.files.push_back(file.path);
        outcomes.states[file.path] = gpxFileOutcomeWord(file.outcome);
        // The outcome itself is the index, so its values must stay within 0 to 2, the size of
        // counts.
        ++outcomes.counts[file.outcome];
        if (!file.nameTaken.empty()) {
            // Keyed by the taken name: if two results carry the same one, the later path replaces
            // the earlier here, while clashes keeps a line for both.
            outcomes.nameTaken[file.nameTaken] = file.path;
            outcomes.clashes.push_back(file.nameTaken + " holds other tracks: " + besideText(file));
        }
    }
    for (const SkippedGpxFile& file : skipped)
        outcomes.skipped[file.path] = file.reason;
    return outcomes;
}

// Advice from the errno comes first, as it names the cause. Without it a failed write only
// suggests trying again, and a failed creation suggests another folder.
std::string fileFailureSentence(const std::string& failure, int error, bool writeFailed,
    const std::vector<SkippedGpxFile>& skipped, const char* anotherFolder)
{
    std::string what = failure;
    if (what.empty())
        what = writeFailed ? "a GPX file could not be written" : "a GPX file could not be created";
    std::string advice = errorAdvice(error, anotherFolder);
    if (!advice.empty())
        return what + "; " + advice;
    if (writeFailed)
        return what + "; try again";
    // Only the last skipped file is looked at, to go with failure, which is the last one too.
    bool otherFile = !skipped.empty() && skipped.back().cause == GPX_SKIP_OTHER_FILE;
    return what + (otherFile ? "; move some of those files away, or " : "; ") + anotherFolder;
}

void addFilesJson(nlohmann::ordered_json& out, const FileOutcomes& outcomes)
{
    out["files"] = outcomes.files;
    out["file_states"] = outcomes.states;
    out["skipped"] = outcomes.skipped;
    out["name_taken"] = outcomes.nameTaken;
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
    return formatC("into %zu file%s (%d new, %d updated, %d unchanged)", outcomes.files.size(),
        outcomes.files.size() == 1 ? "" : "s", outcomes.counts[GPX_FILE_NEW], outcomes.counts[GPX_FILE_UPDATED],
        outcomes.counts[GPX_FILE_UNCHANGED]);
}

// Each printf stands before "&& printed", so the remaining lines are still tried after one fails.
// Only the paths and the summary count for the result; summary must not be empty, since printf
// then returns 0 and that reads as a failure.
bool printFilesReport(const FileOutcomes& outcomes, const FilesReportText& text, const WeekFixSummary& weekFix,
    const std::vector<SkippedGpxFile>& skipped)
{
    bool printed = true;
    for (const std::string& file : outcomes.files)
        printed = std::printf("%s\n", file.c_str()) > 0 && printed;
    printed = std::printf("%s", text.summary.c_str()) > 0 && printed;
    std::printf(".\n");
    for (const std::string& note : text.notes)
        std::printf("%s", note.c_str());
    // A rolled device clock alone prints nothing; the line needs at least one shifted record.
    if (weekFix.recordsShifted > 0)
        std::printf("Dates corrected for the GPS week rollover: %lld of %s moved%s.\n", weekFix.recordsShifted,
            pluralCount(text.points, "point", "points").c_str(), weekFix.deviceRolled ? text.clockRolled : "");
    for (const std::string& clash : outcomes.clashes)
        std::printf("%s.\n", clash.c_str());
    for (const SkippedGpxFile& file : skipped)
        std::printf("Not written: %s: %s.\n", file.path.c_str(), file.reason.c_str());
    return printed;
}
