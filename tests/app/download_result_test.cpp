// The box and the label the dialog shows for each way a download can end.

#include "app/jobs/download_job.h"
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds hand-made download reports to downloadResultTexts and compares the box and label it picks,
// so no logger or port is needed. Each row pairs how the line ended with how the files ended, and
// rows where both went wrong settle which one is shown: a failed write wins over a lost line,
// while a time-out wins over a taken name but not over a log without records.
struct ResultCase {
    const char* what;
    // Empty means that the download ended with no report at all, which differs from a report with
    // default values.
    std::optional<DownloadReport> report;
    const char* box;  // null: no box, the OK texts
    // Compared only when box is set; the OK rows leave it null and their label unchecked.
    const char* label;
};

std::optional<DownloadReport> ended(LineOutcome line, FilesOutcome files, bool skipped = false)
{
    DownloadReport report;
    report.lineOutcome = line;
    report.filesOutcome = files;
    // One skipped file must not turn a good end into an error, so the row using this expects no
    // box.
    if (skipped)
        report.skipped.push_back({ "a.gpx", GPX_OTHER_FILE_REASON, GPX_SKIP_OTHER_FILE });
    return report;
}

TEST(DownloadResultTest, EachEndHasItsBoxAndLabel)
{
    const char* timeout = "Error: Read Timeout";
    const char* fileOpen = "Error: File Open";
    const char* fileWrite = "Error: File Write";
    // Only this error is worded differently in the box and on the label, hence two constants.
    const char* unspecifiedBox = "Error: Unspecified Error";
    const char* unspecified = "Error: Unspecified";
    const ResultCase cases[] = {
        { "whole", ended(LineOutcome::OK, FilesOutcome::WRITTEN), nullptr, nullptr },
        { "a middle track skipped: still OK", ended(LineOutcome::OK, FilesOutcome::WRITTEN, true), nullptr, nullptr },
        { "time-out, the file kept", ended(LineOutcome::TIMEOUT, FilesOutcome::WRITTEN), timeout, timeout },
        { "the line lost shows as a time-out", ended(LineOutcome::LOST, FilesOutcome::WRITTEN), timeout, timeout },
        { "bad checksum", ended(LineOutcome::BAD_CHECKSUM, FilesOutcome::WRITTEN), "Error: Bad Checksum",
            "Error: Bad Checksum" },
        { "no block came: no file", ended(LineOutcome::TIMEOUT, FilesOutcome::NO_RECORDS), fileOpen, fileOpen },
        // No points: "OK: 0 Points 0 Tracks", no box.
        { "an empty log: no file", ended(LineOutcome::OK, FilesOutcome::NO_RECORDS), nullptr, nullptr },
        { "the folder refused the file", ended(LineOutcome::OK, FilesOutcome::FOLDER_REFUSED), fileOpen, fileOpen },
        { "no file could be created", ended(LineOutcome::LOST, FilesOutcome::NOT_CREATED), fileOpen, fileOpen },
        { "the last name taken", ended(LineOutcome::OK, FilesOutcome::NAME_TAKEN), fileOpen, fileOpen },
        { "a name taken after a time-out", ended(LineOutcome::TIMEOUT, FilesOutcome::NAME_TAKEN), timeout, timeout },
        { "a write failed, whatever the line did", ended(LineOutcome::LOST, FilesOutcome::WRITE_FAILED), fileWrite,
            fileWrite },
        { "stopped", ended(LineOutcome::STOPPED, FilesOutcome::NO_RECORDS), unspecifiedBox, unspecified },
        { "login refused", ended(LineOutcome::LOGIN_REFUSED, FilesOutcome::NOT_RUN), unspecifiedBox, unspecified },
        { "unusable pointers", ended(LineOutcome::FAILED, FilesOutcome::NOT_RUN), unspecifiedBox, unspecified },
        { "a wrong echo ended it", ended(LineOutcome::FAILED, FilesOutcome::WRITTEN), unspecifiedBox, unspecified },
        { "no NMEA: no report", std::nullopt, unspecifiedBox, unspecified },
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DownloadResultTexts& texts = downloadResultTexts(c.report);
        if (!c.box) {
            EXPECT_EQ(texts.box, nullptr);
            continue;
        }
        // ASSERT leaves the test here, because the conversion below needs a text to convert.
        ASSERT_NE(texts.box, nullptr);
        EXPECT_EQ(toUtf8(texts.box), c.box);
        EXPECT_EQ(toUtf8(texts.label), c.label);
    }
}

} // namespace
