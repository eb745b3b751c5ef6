// How a download ended, classified once from the line's and the files'
// outcomes, and what each front end says of it. Where the command line and
// the dialog give different words, the legend says why.

#include "app/jobs/download_job.h"
#include "cli/download_command.h"
#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace {

struct EndCase {
    const char* what;
    LineOutcome line;
    FilesOutcome files;
    int points;
    bool skipped;
    DownloadEnding ending;
    const char* word;       // the command line's JSON result
    const char* dialogBox;  // null: the dialog's OK texts
};

const char* const TIMEOUT_BOX = "Error: Read Timeout";
const char* const FILE_OPEN_BOX = "Error: File Open";
const char* const UNSPECIFIED_BOX = "Error: Unspecified Error";

TEST(DownloadEndTest, OneClassificationEachFrontEndItsOwnWords)
{
    const EndCase cases[] = {
        // Both front ends alike.
        { "whole", LineOutcome::OK, FilesOutcome::WRITTEN, 300, false, { DownloadEnd::OK }, "ok", nullptr },
        { "the last name taken", LineOutcome::OK, FilesOutcome::NAME_TAKEN, 300, true, { DownloadEnd::FILE_OPEN },
            "file open", FILE_OPEN_BOX },
        // A logger with no points is a normal ending, not a file error.
        { "an empty log", LineOutcome::OK, FilesOutcome::NO_RECORDS, 0, false, { DownloadEnd::NO_POINTS },
            "no points", nullptr },
        { "the folder refused", LineOutcome::OK, FilesOutcome::FOLDER_REFUSED, 256, true, { DownloadEnd::FILE_OPEN },
            "file open", FILE_OPEN_BOX },
        { "blocks came but no file", LineOutcome::TIMEOUT, FilesOutcome::NOT_CREATED, 256, true,
            { DownloadEnd::FILE_OPEN }, "file open", FILE_OPEN_BOX },
        { "a write failed after a lost line", LineOutcome::LOST, FilesOutcome::WRITE_FAILED, 256, false,
            { DownloadEnd::FILE_WRITE }, "file write", "Error: File Write" },
        { "time-out, the file kept", LineOutcome::TIMEOUT, FilesOutcome::WRITTEN, 256, false, { DownloadEnd::TIMEOUT },
            "timeout", TIMEOUT_BOX },
        { "a name taken after a bad checksum", LineOutcome::BAD_CHECKSUM, FilesOutcome::NAME_TAKEN, 256, true,
            { DownloadEnd::BAD_CHECKSUM }, "bad checksum", "Error: Bad Checksum" },
        { "a wrong echo ended it", LineOutcome::FAILED, FilesOutcome::WRITTEN, 256, false,
            { DownloadEnd::BLOCKS_FAILED }, "failed", UNSPECIFIED_BOX },
        { "unusable pointers", LineOutcome::FAILED, FilesOutcome::NOT_RUN, 0, false, { DownloadEnd::POINTERS_FAILED },
            "failed", UNSPECIFIED_BOX },
        { "login refused", LineOutcome::LOGIN_REFUSED, FilesOutcome::NOT_RUN, 0, false,
            { DownloadEnd::LOGIN_REFUSED }, "login refused", UNSPECIFIED_BOX },

        // The dialog keeps its texts where the command line names the cause.
        // A track skipped for a taken name: the dialog shows its files as OK,
        // the command line exits 4 so that a script learns a track is missing.
        { "a middle track left out", LineOutcome::OK, FilesOutcome::WRITTEN, 300, true,
            { DownloadEnd::TRACK_LEFT_OUT }, "file open", nullptr },
        // No block came: the dialog reports the missing file, the command line
        // the line's failure that kept it away.
        { "no block before the time-out", LineOutcome::TIMEOUT, FilesOutcome::NO_RECORDS, 0, false,
            { DownloadEnd::NOTHING_CAME, LineOutcome::TIMEOUT }, "timeout", FILE_OPEN_BOX },
        { "lost before the first block", LineOutcome::LOST, FilesOutcome::NO_RECORDS, 0, false,
            { DownloadEnd::NOTHING_CAME, LineOutcome::LOST }, "lost", FILE_OPEN_BOX },
        // The dialog has no word for a line that is gone: a block stopped short, as at a time-out.
        { "lost during the blocks", LineOutcome::LOST, FilesOutcome::WRITTEN, 256, false, { DownloadEnd::LOST },
            "lost", TIMEOUT_BOX },
        // Every failure before the first block is unspecified to the dialog.
        { "login unanswered", LineOutcome::LOGIN_TIMEOUT, FilesOutcome::NOT_RUN, 0, false,
            { DownloadEnd::LOGIN_TIMEOUT }, "timeout", UNSPECIFIED_BOX },
        { "lost during the login", LineOutcome::LOGIN_LOST, FilesOutcome::NOT_RUN, 0, false,
            { DownloadEnd::LOGIN_LOST }, "lost", UNSPECIFIED_BOX },
        { "lost during the pointers", LineOutcome::LOST, FilesOutcome::NOT_RUN, 0, false,
            { DownloadEnd::POINTERS_LOST }, "lost", UNSPECIFIED_BOX },
        // A stop is the user's own doing: the dialog is ending anyway.
        { "stopped", LineOutcome::STOPPED, FilesOutcome::WRITTEN, 256, false, { DownloadEnd::STOPPED }, "stopped",
            UNSPECIFIED_BOX },
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadReport report;
        report.lineOutcome = c.line;
        report.filesOutcome = c.files;
        report.pointsDownloaded = c.points;
        if (c.skipped)
            report.skipped.push_back({ "a.gpx", "why", GPX_SKIP_OTHER_FILE });
        DownloadEnding ending = downloadEndingOf(report);
        EXPECT_EQ(ending, c.ending);
        EXPECT_STREQ(downloadEndWord(ending), c.word);
        const DownloadResultTexts& dialog = downloadResultTexts(report);
        if (!c.dialogBox) {
            EXPECT_EQ(dialog.box, nullptr);
        } else {
            ASSERT_NE(dialog.box, nullptr);
            EXPECT_EQ(toUtf8(dialog.box), c.dialogBox);
        }
    }
}

TEST(DownloadEndTest, ExitCodesFollowTheCause)
{
    EXPECT_EQ(downloadEndExit({ DownloadEnd::OK }), EXIT_DONE);
    EXPECT_EQ(downloadEndExit({ DownloadEnd::NO_POINTS }), EXIT_DONE);
    EXPECT_EQ(downloadEndExit({ DownloadEnd::LOGIN_TIMEOUT }), EXIT_LOGGER_FAILED);
    EXPECT_EQ(downloadEndExit({ DownloadEnd::NOTHING_CAME, LineOutcome::LOST }), EXIT_LOGGER_FAILED);
    EXPECT_EQ(downloadEndExit({ DownloadEnd::TRACK_LEFT_OUT }), EXIT_FILE);
    EXPECT_EQ(downloadEndExit({ DownloadEnd::FILE_WRITE }), EXIT_FILE);
}

} // namespace
