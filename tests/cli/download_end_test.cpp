// How the command line names the end of a download, from the line's and the
// files' outcomes: the line's failure where no block came, a file error
// wherever a track was left out.

#include "cli/download_command.h"

#include <gtest/gtest.h>

namespace {

struct EndCase {
    const char* what;
    LineOutcome line;
    FilesOutcome files;
    int points;
    bool skipped;
    DownloadEnd end;
    const char* word;
};

TEST(DownloadEndTest, TheLineOrTheFilesSayHowADownloadEnded)
{
    const EndCase cases[] = {
        { "whole", LineOutcome::OK, FilesOutcome::WRITTEN, 300, false, DownloadEnd::OK, "ok" },
        { "a middle track left out", LineOutcome::OK, FilesOutcome::WRITTEN, 300, true, DownloadEnd::FILE_OPEN,
            "file open" },
        { "the last name taken", LineOutcome::OK, FilesOutcome::NAME_TAKEN, 300, true, DownloadEnd::FILE_OPEN,
            "file open" },
        { "an empty log", LineOutcome::OK, FilesOutcome::NO_RECORDS, 0, false, DownloadEnd::FILE_OPEN, "file open" },
        { "the folder refused", LineOutcome::OK, FilesOutcome::FOLDER_REFUSED, 256, true, DownloadEnd::FILE_OPEN,
            "file open" },
        { "no block before the time-out", LineOutcome::TIMEOUT, FilesOutcome::NO_RECORDS, 0, false,
            DownloadEnd::TIMEOUT, "timeout" },
        { "lost before the first block", LineOutcome::LOST, FilesOutcome::NO_RECORDS, 0, false, DownloadEnd::LOST,
            "lost" },
        { "blocks came but no file", LineOutcome::TIMEOUT, FilesOutcome::NOT_CREATED, 256, true,
            DownloadEnd::FILE_OPEN, "file open" },
        { "a write failed after a lost line", LineOutcome::LOST, FilesOutcome::WRITE_FAILED, 256, false,
            DownloadEnd::FILE_WRITE, "file write" },
        { "a name taken after a bad checksum", LineOutcome::BAD_CHECKSUM, FilesOutcome::NAME_TAKEN, 256, true,
            DownloadEnd::BAD_CHECKSUM, "bad checksum" },
        { "unusable pointers", LineOutcome::FAILED, FilesOutcome::NOT_RUN, 0, false, DownloadEnd::FAILED, "failed" },
        { "login refused", LineOutcome::LOGIN_REFUSED, FilesOutcome::NOT_RUN, 0, false, DownloadEnd::LOGIN_REFUSED,
            "login refused" },
        { "stopped", LineOutcome::STOPPED, FilesOutcome::WRITTEN, 256, false, DownloadEnd::STOPPED, "stopped" },
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadReport report;
        report.lineOutcome = c.line;
        report.filesOutcome = c.files;
        report.pointsDownloaded = c.points;
        if (c.skipped)
            report.skipped.push_back({ "a.gpx", "why", GPX_SKIP_OTHER_FILE });
        DownloadEnd end = downloadEndOf(report);
        EXPECT_EQ(end, c.end);
        EXPECT_STREQ(downloadEndWord(end), c.word);
    }
}

} // namespace
