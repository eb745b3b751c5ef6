// The listing of archived logs: newest first, and what each holds.

#include "logger/archive_list.h"
#include "tests/logger/archive_test_support.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Stores made-up logs as archives in a temporary folder, lists that folder and compares the
// summaries with numbers worked out from the logs. Each test has its own folder, so nothing
// carries over from one to the next. Logs stored with this memory end start at address 0 and are
// at most 16000 bytes long, so none wraps.
constexpr std::int32_t MEM_END = 2 * 1024 * 1024;

TEST(ArchiveList, NewestFirstWithWhatEachHolds)
{
    TempDir dir;
    // Downloaded at 100: whole, 3 tracks of 300 points (14400 bytes).
    std::vector<unsigned char> whole = bytesOf(makeLog(3, 300));
    LogArchive a;
    // The last argument of logState is the download time the list sorts by. The times run 100,
    // 300, 200 in the order of storing, so neither that order nor its reverse can pass for newest
    // first.
    ASSERT_EQ(archiveWholeLog(dir.path(), whole, logState(0, 14400, MEM_END, 100), &a), ARCHIVE_STATUS_OK);
    ASSERT_EQ(recordArchiveDownload(&a, 100, { "x.gpx" }), ARCHIVE_STATUS_OK);
    // Downloaded at 300 and broken off after one block of four.
    std::vector<unsigned char> broken = bytesOf(makeLog(2, 500, LOG_FLAG_TRACK_START, 5).substr(0, 4096));
    LogArchive b;
    // The state announces 16000 bytes, four blocks, while only 4096 are handed over; that gap
    // makes the log a broken-off one.
    ASSERT_EQ(archiveWholeLog(dir.path(), broken, logState(0, 16000, MEM_END, 300), &b), ARCHIVE_STATUS_OK);
    // Downloaded at 200, then its second block damaged.
    std::vector<unsigned char> damaged = bytesOf(makeLog(1, 600, LOG_FLAG_TRACK_START, 9));
    LogArchive c;
    ASSERT_EQ(archiveWholeLog(dir.path(), damaged, logState(0, 9600, MEM_END, 200), &c), ARCHIVE_STATUS_OK);
    std::string bin = readFile(archiveBinPath(c));
    // Byte 5000 lies 904 bytes into the second block (4096 to 8191). One flipped bit is enough,
    // and the file keeps its length.
    bin[5000] ^= 0x40;
    writeFile(archiveBinPath(c), bin);
    writeFile(dir.file("notes.txt"), "not an archive");

    // The text file in the folder must give no entry, hence three summaries and not four.
    std::vector<ArchivedLogSummary> list = listLogArchives(dir.path());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, b.name);
    EXPECT_EQ(list[1].name, c.name);
    EXPECT_EQ(list[2].name, a.name);

    const ArchivedLogSummary& newest = list[0];
    // A record takes 16 bytes, so 4096 bytes hold 256 points, all within the first track of 500.
    EXPECT_EQ(newest.points, 256);
    EXPECT_EQ(newest.tracks, 1);
    EXPECT_EQ(newest.logBytes, 16000);
    EXPECT_EQ(newest.storedBytes, 4096);
    EXPECT_EQ(newest.blocksStored, 1);
    EXPECT_EQ(newest.blocksMissing, 3);
    EXPECT_FALSE(newest.complete());
    EXPECT_EQ(newest.lastDownloadUtc, 300);

    EXPECT_EQ(list[1].opened.result, ARCHIVE_DAMAGED);
    // The 9600 bytes make three blocks. Only the one before the damage counts as stored; the
    // untouched third counts as missing along with the second.
    EXPECT_EQ(list[1].blocksStored, 1);
    EXPECT_EQ(list[1].blocksMissing, 2);
    EXPECT_FALSE(list[1].complete());

    const ArchivedLogSummary& oldest = list[2];
    EXPECT_TRUE(oldest.complete());
    EXPECT_EQ(oldest.points, 900);
    EXPECT_EQ(oldest.tracks, 3);
    EXPECT_EQ(oldest.storedBytes, 14400);
    EXPECT_EQ(oldest.blocksMissing, 0);
    EXPECT_EQ(oldest.firstRecordTime, "2024-05-01T10:00:00Z");
    // The tracks start a day apart and their points are a second apart: the 300th point of the
    // third track comes 299 seconds after 10:00:00.
    EXPECT_EQ(oldest.lastRecordTime, "2024-05-03T10:04:59Z");
    EXPECT_EQ(oldest.hardware, "HW1");
    EXPECT_EQ(oldest.software, "SW1");
    EXPECT_EQ(oldest.log, "LOG1");
    EXPECT_EQ(oldest.lastDownloadUtc, 100);
}

// Downloads within one second keep their order: by the nanosecond, whatever
// the names; an archive from before nanoseconds were kept counts its second.
TEST(ArchiveList, OfDownloadsInOneSecondTheLaterIsNewest)
{
    // Being 64 bits wide, it can be multiplied to nanoseconds in the table: about 1.7e18, below
    // the limit of about 9.2e18.
    const std::int64_t second = 1700000000;
    const struct {
        const char* what;
        std::int64_t earlierNs, laterNs;  // of the log whose name sorts first, then of the other
        bool firstNameNewest;
    } cases[] = {
        { "the later name downloaded first", second * 1000000000 + 900000000, second * 1000000000 + 100000000, true },
        { "the earlier name downloaded first", second * 1000000000 + 100000000, second * 1000000000 + 900000000, false },
        { "an older archive of that second, then a new one", 0, second * 1000000000 + 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LogArchive logs[2];
        const std::int64_t moments[2] = { c.earlierNs, c.laterNs };
        for (int i = 0; i < 2; ++i) {
            // The index as last argument makes the two logs differ, so that they get two archives.
            std::vector<unsigned char> log = bytesOf(makeLog(1, 100, LOG_FLAG_TRACK_START, i));
            ArchiveLogState state = logState(0, 1600, MEM_END, second);
            // The state and the download record below get the same moment, so the archive does not
            // carry two different times. A 0 stands for an archive without nanoseconds.
            state.hostTimeNs = moments[i];
            ASSERT_EQ(archiveWholeLog(dir.path(), log, state, &logs[i]), ARCHIVE_STATUS_OK);
            ASSERT_EQ(recordArchiveDownload(&logs[i], second, { "x.gpx" }, moments[i]), ARCHIVE_STATUS_OK);
        }
        // The table speaks of the name that sorts first, and this holds index 0 to it. If makeLog
        // changed the names' order, the test would stop here and not blame the sorting.
        ASSERT_LT(logs[0].name, logs[1].name);
        std::vector<ArchivedLogSummary> list = listLogArchives(dir.path());
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, logs[c.firstNameNewest ? 0 : 1].name);
        EXPECT_EQ(list[0].lastDownloadUtc, second);
    }
}

// A ring that moved on since an earlier download: the archive keeps the
// bytes the logger no longer holds, and they count.
TEST(ArchiveList, PointsTheRingOverwroteCount)
{
    TempDir dir;
    std::vector<unsigned char> log = bytesOf(makeLog(4, 250));  // 16000 bytes
    LogArchive archive;
    ASSERT_EQ(archiveWholeLog(dir.path(), log, logState(0, 16000, 16384, 100), &archive), ARCHIVE_STATUS_OK);
    // The ring's start moves to 4096, which is block 1 of the archive, the last argument. No new
    // bytes are stored, so block 0 is now held by the archive alone.
    ASSERT_EQ(updateArchiveLogState(&archive, logState(4096, 16000, 16384, 200), 1), ARCHIVE_STATUS_OK);

    LogArchive opened;
    ASSERT_EQ(openLogArchive(dir.path(), archive.name, &opened), ARCHIVE_STATUS_OK);
    EXPECT_TRUE(sameBytes(archivedLogBytes(opened), log));
    EXPECT_TRUE(sameBytes(archivedBytesBeforeReadStart(opened), std::span(log).first(4096)));
    std::vector<ArchivedLogSummary> list = listLogArchives(dir.path());
    ASSERT_EQ(list.size(), 1u);
    // All 16000 bytes count, 1000 points. From the new start on there would be only 11904 bytes,
    // 744 points.
    EXPECT_EQ(list[0].points, 1000);
    EXPECT_EQ(list[0].tracks, 4);
    EXPECT_EQ(list[0].logBytes, 16000);
    EXPECT_TRUE(list[0].complete());
    EXPECT_EQ(list[0].firstRecordTime, "2024-05-01T10:00:00Z");
}

TEST(ArchiveList, AMissingFolderListsNothing)
{
    TempDir dir;
    // The folder is never made; the listing must come back empty, with no error to handle.
    EXPECT_TRUE(listLogArchives(dir.file("none")).empty());
}

} // namespace
