// The log archive end to end: hovi download against logger-sim, with the
// archive in a data folder of the test's own. What is fetched is counted in
// the simulator's transcript of block requests.

#include "logger/archive_lock.h"
#include "logger/log_archive.h"
#include "tests/cli/command_run.h"
#include "tests/cli/download_report.h"
#include "tests/cli/folder_checks.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using json = nlohmann::json;

constexpr int COM = 6;
constexpr int BLOCK = 4096;

class Archive : public ::testing::TestWithParam<bool> {
protected:
    TempDir ports;
    TempDir work;
    TempDir data;       // logs made for the simulator
    TempDir dataHome;   // XDG_DATA_HOME: the archive lives below it
    LoggerSim sim;

    bool perTrack() const { return GetParam(); }
    std::string archiveFolder() const { return dataHome.path() + "/hovi/logs"; }
    std::string transcript() const { return data.file("transcript.txt"); }

    bool startSim(std::vector<std::string> options)
    {
        sim.stop();
        std::remove(transcript().c_str());
        options.insert(options.end(), { "--transcript", transcript() });
        return sim.start(ports.path(), COM, options);
    }
    // The log bytes of a simulator with options.
    std::string simLog(std::vector<std::string> options)
    {
        options.insert(options.end(), { "--dump-log", data.file("dump.bin") });
        EXPECT_TRUE(startSim(options));
        sim.stop();
        return readFile(data.file("dump.bin"));
    }
    bool startWithLog(const std::string& log, std::vector<std::string> options = {})
    {
        writeFile(data.file("log.bin"), log);
        options.insert(options.end(), { "--log-file", data.file("log.bin") });
        return startSim(options);
    }
    CommandRun download(const std::string& folder, const std::vector<std::string>& extra = {},
        const std::string& home = "")
    {
        std::vector<std::string> argv { binPath("hovi"), "download", "--json", "-d", folder };
        if (perTrack())
            argv.push_back("--per-track");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runCommand(argv,
            { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "XDG_DATA_HOME=" + (home.empty() ? dataHome.path() : home) },
            work.path());
    }
    // The block addresses the simulator was asked for since it started.
    std::vector<int> blockRequests() const { return transcriptBlockRequests(transcript()); }
    // What a first download into an empty folder with an empty archive writes.
    std::string freshFiles(const std::string& name)
    {
        TempDir emptyHome;
        std::string folder = data.file(name);
        CommandRun run = download(folder, {}, emptyHome.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return folder;
    }
};

// Eight blocks: seven full ones and 128 bytes.
const std::vector<std::string> LOG = { "--tracks", "4", "--points-per-track", "450" };

TEST_P(Archive, AnUnchangedLogIsDownloadedAgainWithTwoBlocks)
{
    std::string log = simLog(LOG);
    ASSERT_EQ(log.size(), 28800u);
    ASSERT_TRUE(startWithLog(log));
    CommandRun first = download(data.file("first"));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(blockRequests().size(), 8u);
    json firstArchive = reportOf(first)["archive"];
    EXPECT_EQ(firstArchive["blocks_fetched"], 8);
    EXPECT_EQ(firstArchive["blocks_reused"], 0);

    ASSERT_TRUE(startWithLog(log));
    CommandRun again = download(data.file("again"));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The block at readStart and the archive's last block, nothing else.
    EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 7 * BLOCK }));
    json archive = reportOf(again)["archive"];
    EXPECT_EQ(archive["log"], firstArchive["log"]);
    EXPECT_EQ(archive["blocks_fetched"], 2);
    EXPECT_EQ(archive["blocks_reused"], 6);
    EXPECT_EQ(archive["bytes_fetched"], BLOCK + (28800 - 7 * BLOCK));
    expectSameFolders(data.file("again"), data.file("first"));
}

TEST_P(Archive, ALogBeingDownloadedElsewhereEndsInExitCodeThreeNamingTheHolder)
{
    if (perTrack())
        GTEST_SKIP() << "the lock is the same in both file modes";
    std::string log = simLog(LOG);
    ASSERT_TRUE(startWithLog(log));
    // This test process holds the log's archive, as another download would.
    std::vector<unsigned char> first(log.begin(), log.begin() + BLOCK);
    const std::string name = archiveNameFor(first);
    ArchiveLockHandle held;
    ArchiveHolder self;
    ASSERT_EQ(lockLogArchive(archiveFolder(), name, 50, {}, &held, &self), ARCHIVE_STATUS_OK);
    std::string comm = readFile("/proc/self/comm");
    comm.resize(comm.find('\n'));

    CommandRun busy = download(data.file("busy"));
    EXPECT_EQ(busy.exitCode, 3);
    EXPECT_EQ(busy.err, "hovi: the log archive " + archiveFolder() + "/" + name + " is being downloaded by process "
        + std::to_string(getpid()) + " (" + comm + "); wait for it to end, then download again\n");
    EXPECT_EQ(reportOf(busy)["result"], "busy");
    EXPECT_EQ(listDir(data.file("busy")), std::vector<std::string> {}) << "no file written";
    EXPECT_EQ(logArchiveNames(archiveFolder()), std::vector<std::string> {}) << "no archive made";

    held.reset();
    ASSERT_TRUE(startWithLog(log));
    CommandRun after = download(data.file("after"));
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(logArchiveNames(archiveFolder()), std::vector<std::string> { name });
}

TEST_P(Archive, AGrownLogFetchesOnlyTheNewBlocks)
{
    std::string all = simLog(LOG);
    std::string older = all.substr(0, 3 * BLOCK + 1600);
    ASSERT_TRUE(startWithLog(older));
    ASSERT_EQ(download(data.file("older")).exitCode, 0);

    ASSERT_TRUE(startWithLog(all));
    CommandRun grown = download(data.file("grown"));
    ASSERT_EQ(grown.exitCode, 0) << grown.err;
    // readStart, the archive's last (partly filled) block again, then the new ones.
    EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 3 * BLOCK, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK }));
    expectSameFolders(data.file("grown"), freshFiles("fresh"));
}

// The archive's last block is fetched again to check it; a line lost then
// is a lost line, as anywhere else, and not a time-out.
TEST_P(Archive, ALineLostWhileTheArchivesLastBlockIsCheckedIsLost)
{
    if (perTrack())
        GTEST_SKIP() << "the check is the same in both file modes";
    std::string all = simLog(LOG);
    ASSERT_TRUE(startWithLog(all.substr(0, 3 * BLOCK + 1600)));
    ASSERT_EQ(download(data.file("older")).exitCode, 0);

    // Request 1 is the block at readStart, request 2 the archive's last block.
    ASSERT_TRUE(startWithLog(all, { "--block-fault", "hangup:2" }));
    CommandRun lost = download(data.file("grown"));
    EXPECT_EQ(lost.exitCode, 1) << lost.err;
    EXPECT_EQ(reportOf(lost)["result"], "lost") << lost.out;
    EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 3 * BLOCK }));
}

TEST_P(Archive, ABrokenDownloadResumesWhereItStopped)
{
    std::string log = simLog(LOG);
    // The line goes after block 5: the download fails, the archive keeps 5 blocks.
    ASSERT_TRUE(startWithLog(log, { "--block-fault", "hangup:6" }));
    CommandRun broken = download(data.file("broken"));
    EXPECT_NE(broken.exitCode, 0);
    ASSERT_GE(blockRequests().size(), 6u);

    ASSERT_TRUE(startWithLog(log));
    CommandRun resumed = download(data.file("broken"));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // The rest (blocks 5 to 7) and the two that check the archive (readStart, its last block 4).
    EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK }));
    expectSameFolders(data.file("broken"), freshFiles("fresh"));
}

// A line that hangs up in the middle of a block or before the next request,
// paced as a real line at 57600 baud: the download ends at once as "lost",
// every block accepted before is in the archive, and the next download
// fetches only the rest.
TEST_P(Archive, ALostLineEndsTheDownloadAtOnceAndTheNextFetchesOnlyTheRest)
{
    if (perTrack())
        GTEST_SKIP() << "the line is lost the same way in both file modes";
    std::string log = simLog(LOG);
    for (const char* fault : { "hangup:6", "hangup-before:6" }) {
        SCOPED_TRACE(fault);
        TempDir home;
        const std::string folder = data.file(std::string("lost-") + fault);
        ASSERT_TRUE(startWithLog(log, { "--baud", "57600", "--block-fault", fault }));
        // The simulator exits when it has hung up: that is the moment of the loss.
        std::chrono::steady_clock::time_point hungUp {};
        std::thread watcher([&] {
            sim.process().wait(60000);
            hungUp = std::chrono::steady_clock::now();
        });
        CommandRun lost = download(folder, {}, home.path());
        auto ended = std::chrono::steady_clock::now();
        watcher.join();
        EXPECT_LT(std::chrono::duration<double>(ended - hungUp).count(), 2.0) << "ended within 2 s of the hang-up";

        EXPECT_EQ(lost.exitCode, 1) << lost.err;
        EXPECT_EQ(reportOf(lost)["result"], "lost") << lost.out;
        EXPECT_NE(lost.err.find("hovi: the logger's line was closed: check the cable or the Bluetooth link, then "
                                "download again to go on where it stopped\n"),
            std::string::npos)
            << lost.err;
        // Asked for six blocks, once each: a line that is gone is not asked again.
        EXPECT_EQ(blockRequests(), (std::vector<int> { 0, BLOCK, 2 * BLOCK, 3 * BLOCK, 4 * BLOCK, 5 * BLOCK }));

        const std::string folderOfArchive = home.path() + "/hovi/logs";
        std::vector<std::string> names = logArchiveNames(folderOfArchive);
        ASSERT_EQ(names.size(), 1u);
        LogArchive archive;
        EXPECT_EQ(openLogArchive(folderOfArchive, names[0], &archive).result, ARCHIVE_OK);
        EXPECT_EQ(archive.record.blocks.size(), 5u);
        EXPECT_TRUE(std::string(archive.bytes.begin(), archive.bytes.end()) == log.substr(0, 5 * BLOCK))
            << "the five accepted blocks, whole";

        ASSERT_TRUE(startWithLog(log));
        CommandRun resumed = download(folder, {}, home.path());
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
        // The block at readStart, the archive's last block 4 again, then 5 to 7.
        EXPECT_EQ(blockRequests(), (std::vector<int> { 0, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK }));
        EXPECT_EQ(reportOf(resumed)["archive"]["blocks_reused"], 3);
        expectSameFolders(folder, freshFiles(std::string("fresh-") + fault));
    }
}

TEST_P(Archive, AnErasedAndReRecordedLoggerGetsANewArchiveAndNothingIsMixed)
{
    std::string first = simLog(LOG);
    std::string other = simLog({ "--tracks", "2", "--points-per-track", "700", "--log-start", "2010-05-01T08:00:00" });
    ASSERT_TRUE(startWithLog(first));
    CommandRun one = download(data.file("one"));
    ASSERT_EQ(one.exitCode, 0) << one.err;

    ASSERT_TRUE(startWithLog(other));
    CommandRun two = download(data.file("two"));
    ASSERT_EQ(two.exitCode, 0) << two.err;
    EXPECT_NE(reportOf(two)["archive"]["log"], reportOf(one)["archive"]["log"]);
    EXPECT_EQ(reportOf(two)["archive"]["blocks_reused"], 0);
    EXPECT_EQ(blockRequests().size(), (other.size() + BLOCK - 1) / BLOCK);
    EXPECT_EQ(listDir(archiveFolder()).size(), 6u) << "both logs kept, each a .bin, a .blocks and a .json";
    expectSameFolders(data.file("two"), freshFiles("fresh"));
}

TEST_P(Archive, AReadStartMovedOnByTheRingReusesTheArchive)
{
    std::string all = simLog({ "--tracks", "6", "--points-per-track", "450" });
    // First the logger holds blocks 0 to 4; later the ring has dropped two
    // blocks at its start and recorded two more.
    ASSERT_TRUE(startWithLog(all.substr(0, 5 * BLOCK)));
    ASSERT_EQ(download(data.file("before")).exitCode, 0);
    ASSERT_TRUE(startWithLog(all.substr(2 * BLOCK, 5 * BLOCK), { "--read-start", std::to_string(2 * BLOCK) }));
    CommandRun moved = download(data.file("moved"));
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(blockRequests(), (std::vector<int> { 2 * BLOCK, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK }));
    // The files hold the two blocks the ring dropped too, from the archive: a
    // fresh download of all seven blocks writes the same.
    ASSERT_TRUE(startWithLog(all.substr(0, 7 * BLOCK)));
    expectSameFolders(data.file("moved"), freshFiles("fresh"));
}

TEST_P(Archive, ADamagedArchiveIsMendedFromTheLogger)
{
    std::string log = simLog(LOG);
    ASSERT_TRUE(startWithLog(log));
    ASSERT_EQ(download(data.file("first")).exitCode, 0);
    std::vector<std::string> files = listDir(archiveFolder());
    ASSERT_EQ(files.size(), 3u);
    std::string bin = archiveFolder() + "/" + files[0];
    std::string json = archiveFolder() + "/" + files[2];
    const std::string good = readFile(bin);

    // Legend: what is done to the archive; the blocks asked for next.
    struct Damage {
        const char* what;
        std::function<void()> apply;
        std::vector<int> requests;
    };
    const std::vector<Damage> damages = {
        { "a byte flipped in block 3",
            [&] { std::string b = good; b[3 * BLOCK + 100] ^= 0x20; writeFile(bin, b); },
            { 0, 2 * BLOCK, 3 * BLOCK, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK } },
        { "the .bin cut inside block 6", [&] { writeFile(bin, good.substr(0, 6 * BLOCK + 10)); },
            { 0, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK } },
        { "the JSON missing", [&] { std::remove(json.c_str()); },
            { 0, BLOCK, 2 * BLOCK, 3 * BLOCK, 4 * BLOCK, 5 * BLOCK, 6 * BLOCK, 7 * BLOCK } },
    };
    std::string fresh = freshFiles("fresh");
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        damage.apply();
        ASSERT_TRUE(startWithLog(log));
        std::string folder = data.file(std::string("after-") + std::to_string(&damage - damages.data()));
        CommandRun run = download(folder);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(blockRequests(), damage.requests);
        expectSameFolders(folder, fresh);
    }
}

TEST_P(Archive, FullFetchesEveryBlockAndNoArchiveLeavesItAlone)
{
    std::string log = simLog(LOG);
    ASSERT_TRUE(startWithLog(log));
    ASSERT_EQ(download(data.file("first")).exitCode, 0);

    ASSERT_TRUE(startWithLog(log));
    CommandRun full = download(data.file("full"), { "--full" });
    ASSERT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(reportOf(full)["archive"]["blocks_reused"], 0);
    EXPECT_GE(blockRequests().size(), 8u);
    EXPECT_FALSE(reportOf(full)["archive"].contains("error")) << "the archive agreed with every block";

    TempDir untouched;
    ASSERT_TRUE(startWithLog(log));
    CommandRun off = download(data.file("off"), { "--no-archive" }, untouched.path());
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(reportOf(off)["archive"].is_null());
    EXPECT_EQ(blockRequests().size(), 8u);
    EXPECT_TRUE(listDir(untouched.path()).empty()) << "--no-archive writes nothing there";
    expectSameFolders(data.file("full"), data.file("off"));
}

TEST_P(Archive, TheArchiveIsPrivate)
{
    ASSERT_TRUE(startSim(LOG));
    ASSERT_EQ(download(data.file("dl")).exitCode, 0);
    struct stat folder {};
    ASSERT_EQ(stat(archiveFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const std::string& name : listDir(archiveFolder())) {
        struct stat file {};
        ASSERT_EQ(stat((archiveFolder() + "/" + name).c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Archive, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PerTrack" : "OneFile"; });

TEST(ArchiveFullDisk, ADownloadWhoseArchiveCannotBeWrittenStillSucceedsWithOneWarning)
{
    // 60 tracks of 5 points: 4800 bytes of log, small GPX files; the .bin may
    // not grow past 4500 bytes, so its second block fails as on a full disk.
    TempDir ports, work, home;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, { "--tracks", "60", "--points-per-track", "5" }));
    ChildProcess hovi;
    hovi.limitFileSize(4500);
    ASSERT_TRUE(hovi.start({ binPath("hovi"), "download", "--per-track", "--json" },
        { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "XDG_DATA_HOME=" + home.path() }, work.path()));
    std::string out, line;
    while (hovi.readLine(&line, 30000))
        out += line;
    EXPECT_EQ(hovi.wait(30000), 0);
    json report = json::parse(out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << out;
    EXPECT_EQ(report["result"], "ok");
    EXPECT_EQ(report["files"].size(), 60u);
    ASSERT_TRUE(report["archive"].contains("error")) << out;
    EXPECT_NE(report["archive"]["error"].get<std::string>().find(".bin"), std::string::npos);
}

} // namespace
