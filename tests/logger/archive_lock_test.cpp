// Two downloads of one log: the lock on its archive, the report of who holds
// it, and two downloads at once against two scripted loggers holding the
// same log, which must leave whole files and one undamaged archive.

#include "logger/archive_lock.h"
#include "logger/log_archive.h"
#include "logger/log_download.h"
#include "tests/logger/archive_test_support.h"
#include "tests/logger/download_fake_logger.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int READ_TIMEOUT_MS = 1000;
// Long enough for the other download to end on a loaded machine.
constexpr int PATIENT_WAIT_MS = 20000;

std::string ownProgramName()
{
    std::string comm = readFile("/proc/self/comm");
    return comm.substr(0, comm.find('\n'));
}

TEST(ArchiveLock, ASecondTakerWaitsThenSaysWhoHoldsIt)
{
    TempDir dir;
    const std::string folder = dir.file("logs");
    ArchiveLockHandle first;
    ArchiveHolder holder;
    ASSERT_EQ(lockLogArchive(folder, "LOG", 100, {}, &first, &holder), ARCHIVE_STATUS_OK);
    struct stat info;
    ASSERT_EQ(stat((folder + "/LOG.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(folder + "/LOG.lock"), std::to_string(getpid()) + "\n");

    // Held, also against another taker in the same process.
    ArchiveLockHandle second;
    ArchiveStatus busy = lockLogArchive(folder, "LOG", 50, {}, &second, &holder);
    EXPECT_EQ(busy, (ArchiveStatus { ARCHIVE_BUSY, folder + "/LOG.lock", 0 }));
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(holder, (ArchiveHolder { getpid(), ownProgramName() }));
    EXPECT_EQ(archiveBusyText(busy, holder),
        "the log archive " + folder + "/LOG is being downloaded by process " + std::to_string(getpid()) + " ("
            + ownProgramName() + "); wait for it to end, then download again");
    EXPECT_EQ(archiveBusyText(busy, ArchiveHolder {}),
        "the log archive " + folder + "/LOG is being downloaded by another process; wait for it to end, then "
        "download again");

    // Another log's lock is free meanwhile.
    ArchiveLockHandle other;
    EXPECT_EQ(lockLogArchive(folder, "OTHER", 50, {}, &other, &holder), ARCHIVE_STATUS_OK);

    // Let go during the wait of a second taker: it gets the lock.
    ArchiveStatus waited;
    std::thread taker([&] {
        ArchiveHolder unused;
        waited = lockLogArchive(folder, "LOG", PATIENT_WAIT_MS, {}, &second, &unused);
    });
    first.reset();
    taker.join();
    EXPECT_EQ(waited, ARCHIVE_STATUS_OK);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(readFile(folder + "/LOG.lock"), std::to_string(getpid()) + "\n");
    // Let go: the lock file goes with it.
    second.reset();
    other.reset();
    EXPECT_EQ(listDir(folder), std::vector<std::string> {});
}

TEST(ArchiveLock, AFolderThatCannotBeMadeIsNamed)
{
    TempDir dir;
    writeFile(dir.file("data"), "a file, not a folder");
    ArchiveLockHandle lock;
    ArchiveHolder holder;
    EXPECT_EQ(lockLogArchive(dir.file("data/logs"), "LOG", 50, {}, &lock, &holder),
        (ArchiveStatus { ARCHIVE_FOLDER_FAILED, dir.file("data"), ENOTDIR }));
}

// 12 blocks of a log the scripted loggers hold from address 8192 on.
class TwoDownloadsTest : public ::testing::Test {
protected:
    TwoDownloadsTest()
    {
        log_ = makeLog(4, 700);
        setup_.readStart = 8192;
        setup_.writePos = 8192 + static_cast<int>(log_.size());
        setup_.memEnd = 1 << 21;
        setup_.blockAt = linearBlocks(setup_.readStart, log_);
    }

    struct Run {
        DownloadReport report;
    };

    Run download(const std::string& folder, int lockWaitMs)
    {
        Run run;
        DownloadFakeLogger logger(setup_, READ_TIMEOUT_MS);
        EXPECT_TRUE(logger.ok());
        if (!logger.ok())
            return run;
        LogInfo info {};
        ArchiveUse archive { archiveFolder(), false, std::nullopt, 1700000000, lockWaitMs };
        run.report = downloadLog(logger.port(), &info, DownloadSetup { GPX_ONE_FILE, folder, NO_WEEK_FIX, archive },
            nullptr);
        logger.stop();
        return run;
    }

    std::string archiveFolder() const { return dir_.file("archive"); }

    // The name the log's archive has, from its first block.
    std::string archiveName() const
    {
        std::vector<unsigned char> first(log_.begin(), log_.begin() + 4096);
        return archiveNameFor(first);
    }

    // The one archive holds the whole log, undamaged.
    void expectOneWholeArchive()
    {
        ASSERT_EQ(logArchiveNames(archiveFolder()), std::vector<std::string> { archiveName() });
        LogArchive archive;
        ASSERT_EQ(openLogArchive(archiveFolder(), archiveName(), &archive), ARCHIVE_STATUS_OK);
        EXPECT_TRUE(sameBytes(archivedLogBytes(archive), bytesOf(log_)));
    }

    TempDir dir_;
    std::string log_;
    FakeLoggerSetup setup_;
};

TEST_F(TwoDownloadsTest, AtOnceTheSecondWaitsForTheFirstAndTakesItsArchive)
{
    const std::string outA = dir_.file("a"), outB = dir_.file("b");
    ASSERT_EQ(mkdir(outA.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outB.c_str(), 0700), 0);
    Run a, b;
    std::thread second([&] { b = download(outB, PATIENT_WAIT_MS); });
    a = download(outA, PATIENT_WAIT_MS);
    second.join();

    EXPECT_TRUE(downloadComplete(a.report)) << archiveStatusText(a.report.fetch.archiveError);
    EXPECT_TRUE(downloadComplete(b.report)) << archiveStatusText(b.report.fetch.archiveError);
    EXPECT_EQ(a.report.fetch.archiveError, ARCHIVE_STATUS_OK);
    EXPECT_EQ(b.report.fetch.archiveError, ARCHIVE_STATUS_OK);
    // One made the archive; the other found it whole and fetched only the
    // first and the last block again.
    const int blocks = static_cast<int>((log_.size() + 4095) / 4096);
    std::vector<int> fetched { a.report.fetch.blocksFetched, b.report.fetch.blocksFetched };
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<int> { 2, blocks }));
    expectOneWholeArchive();

    // Both wrote the same whole file.
    ASSERT_EQ(gpxFilesIn(outA).size(), 1u);
    EXPECT_EQ(listDir(outA), gpxFilesIn(outA)) << "no temporary file left";
    EXPECT_EQ(listDir(outB), gpxFilesIn(outA));
    std::string gpx = readFile(outA + "/" + gpxFilesIn(outA)[0]);
    EXPECT_TRUE(parseGpxFile(gpx).complete);
    EXPECT_EQ(readFile(outB + "/" + gpxFilesIn(outA)[0]), gpx);
}

TEST_F(TwoDownloadsTest, WhileTheArchiveIsHeldTheDownloadSaysByWhomAndWritesNothing)
{
    ArchiveLockHandle held;
    ArchiveHolder holder;
    ASSERT_EQ(lockLogArchive(archiveFolder(), archiveName(), 50, {}, &held, &holder), ARCHIVE_STATUS_OK);
    const std::string out = dir_.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);

    Run busy = download(out, 100);
    EXPECT_EQ(busy.report.lineOutcome, LineOutcome::ARCHIVE_BUSY);
    EXPECT_EQ(busy.report.filesOutcome, FilesOutcome::NOT_RUN);
    EXPECT_EQ(busy.report.fetch.archiveError,
        (ArchiveStatus { ARCHIVE_BUSY, archiveFolder() + "/" + archiveName() + ".lock", 0 }));
    EXPECT_EQ(busy.report.fetch.archiveHolder, (ArchiveHolder { getpid(), ownProgramName() }));
    EXPECT_EQ(busy.report.fetch.blocksFetched, 1);

    EXPECT_EQ(listDir(out), std::vector<std::string> {});
    EXPECT_EQ(listDir(archiveFolder()), std::vector<std::string> { archiveName() + ".lock" });

    // Once it is let go, the download goes through.
    held.reset();
    Run after = download(out, 100);
    EXPECT_TRUE(downloadComplete(after.report));
    EXPECT_EQ(after.report.fetch.archiveLock, nullptr) << "let go at the end";
    expectOneWholeArchive();
    ArchiveLockHandle again;
    EXPECT_EQ(lockLogArchive(archiveFolder(), archiveName(), 50, {}, &again, &holder), ARCHIVE_STATUS_OK);
}

TEST_F(TwoDownloadsTest, AStopWhileWaitingEndsTheDownloadAsAStop)
{
    ArchiveLockHandle held;
    ArchiveHolder holder;
    ASSERT_EQ(lockLogArchive(archiveFolder(), archiveName(), 50, {}, &held, &holder), ARCHIVE_STATUS_OK);
    const std::string out = dir_.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    DownloadFakeLogger logger(setup_, READ_TIMEOUT_MS);
    ASSERT_TRUE(logger.ok());
    // The stop comes once the first block was asked for: while the download
    // waits for the lock, which it would do for far longer than the test runs.
    KeepGoingFn keepGoing = [&] { return logger.blockAddresses().empty(); };
    LogInfo info {};
    DownloadSetup setup { GPX_ONE_FILE, out, NO_WEEK_FIX,
        ArchiveUse { archiveFolder(), false, std::nullopt, 1700000000, 600000 } };
    DownloadReport report = downloadLog(logger.port(), &info, setup, nullptr, keepGoing);
    logger.stop();
    EXPECT_EQ(report.lineOutcome, LineOutcome::STOPPED);
    EXPECT_EQ(report.fetch.blocksFetched, 1);
    EXPECT_EQ(report.fetch.archiveError, ARCHIVE_STATUS_OK) << "a stop, not a busy archive";
    EXPECT_EQ(listDir(out), std::vector<std::string> {});
}

} // namespace
