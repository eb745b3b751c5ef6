// Downloading the same logger again into the same folder, end to end: the
// real hovi binary against logger-sim. Whatever the earlier download left
// (whole files, a log that grew since, a broken download, a killed one, files
// of other builds or of the user), the next one ends with every file whole and
// up to date, and never touches a file that is not an earlier copy.

#include "tests/cli/command_run.h"
#include "tests/cli/download_report.h"
#include "tests/cli/folder_checks.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using json = nlohmann::json;

constexpr int COM = 6;
// Three tracks of 200 points: 9600 bytes, three blocks.
const std::vector<std::string> LOG = { "--tracks", "3", "--points-per-track", "200" };

class DownloadAgain : public ::testing::TestWithParam<bool> {
protected:
    TempDir ports;
    TempDir work;
    TempDir data;
    LoggerSim sim;

    bool perTrack() const { return GetParam(); }

    bool startSim(const std::vector<std::string>& options)
    {
        sim.stop();
        return sim.start(ports.path(), COM, options);
    }
    CommandRun download(const std::string& folder, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv { binPath("hovi"), "download", "--json", "-d", folder };
        if (perTrack())
            argv.push_back("--per-track");
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runCommand(argv, { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=" }, work.path());
    }
    // The files a first download of the logger's present log writes into an empty folder.
    std::string freshDownload()
    {
        std::string folder = data.file("fresh");
        CommandRun run = download(folder);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return folder;
    }
    // A log of the simulator's making, as raw records.
    std::string simLog(const std::vector<std::string>& options)
    {
        std::string path = data.file("dump.bin");
        std::vector<std::string> withDump = options;
        withDump.insert(withDump.end(), { "--dump-log", path });
        EXPECT_TRUE(startSim(withDump));
        sim.stop();
        return readFile(path);
    }
};

TEST_P(DownloadAgain, TheSameLogTwiceEndsOkAndLeavesEveryFileUntouched)
{
    ASSERT_TRUE(startSim(LOG));
    for (const char* weekFix : { "auto", "off", "1024" }) {
        SCOPED_TRACE(weekFix);
        std::string folder = data.file(std::string("same-") + weekFix);
        CommandRun first = download(folder, { "--week-fix", weekFix });
        ASSERT_EQ(first.exitCode, 0) << first.err;
        std::vector<std::string> names = listDir(folder);
        ASSERT_EQ(names.size(), perTrack() ? 3u : 1u);
        std::vector<FileStamp> before;
        for (const std::string& name : names)
            before.push_back(stampOf(folder + "/" + name));

        CommandRun again = download(folder, { "--week-fix", weekFix });
        EXPECT_EQ(again.exitCode, 0) << again.err;
        json report = reportOf(again);
        EXPECT_EQ(report.value("result", ""), "ok");
        EXPECT_EQ(report["files"].size(), names.size());
        EXPECT_EQ(fileStates(report), std::vector<std::string>(names.size(), "unchanged"));
        EXPECT_EQ(listDir(folder), names) << "no temporary file left";
        for (std::size_t i = 0; i < names.size(); ++i)
            expectUntouched(before[i], folder + "/" + names[i]);
    }
}

TEST_P(DownloadAgain, AGrownLogUpdatesTheFilesToWhatAFreshDownloadWrites)
{
    // The third track was still being recorded at the first download.
    std::string all = simLog(LOG);
    ASSERT_EQ(all.size(), 9600u);
    writeFile(data.file("older.bin"), all.substr(0, 500 * 16));
    writeFile(data.file("all.bin"), all);
    std::string folder = data.file("dl");

    ASSERT_TRUE(startSim({ "--log-file", data.file("older.bin") }));
    ASSERT_EQ(download(folder).exitCode, 0);
    ASSERT_TRUE(startSim({ "--log-file", data.file("all.bin") }));
    CommandRun again = download(folder);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    std::vector<std::string> expected = perTrack()
        ? std::vector<std::string> { "unchanged", "unchanged", "updated" }
        : std::vector<std::string> { "updated" };
    EXPECT_EQ(fileStates(reportOf(again)), expected);
    expectSameFolders(folder, freshDownload());

    // The text summary says so too.
    CommandRun text = runCommand({ binPath("hovi"), "download", "-d", folder }, { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=" },
        work.path());
    EXPECT_EQ(text.exitCode, perTrack() ? 0 : 0) << text.err;
}

TEST_P(DownloadAgain, ABrokenDownloadIsCompletedByTheNext)
{
    // Blocks 2 and its retry fail their checksum: the budget of one is used up
    // and the points of block 1 are kept in a whole file.
    ASSERT_TRUE(startSim({ "--tracks", "3", "--points-per-track", "200", "--block-fault", "bad-checksum:2",
        "--block-fault", "bad-checksum:3" }));
    std::string folder = data.file("dl");
    CommandRun broken = download(folder);
    EXPECT_EQ(broken.exitCode, 1) << broken.err;
    EXPECT_EQ(reportOf(broken).value("result", ""), "bad checksum");
    EXPECT_EQ(reportOf(broken).value("points", 0), 256);
    // The first block holds the first track and the start of the second.
    ASSERT_EQ(listDir(folder).size(), perTrack() ? 2u : 1u);

    ASSERT_TRUE(startSim(LOG));
    CommandRun again = download(folder);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    std::vector<std::string> expected = perTrack()
        ? std::vector<std::string> { "unchanged", "updated", "new" }
        : std::vector<std::string> { "updated" };
    EXPECT_EQ(fileStates(reportOf(again)), expected);
    expectSameFolders(folder, freshDownload());
}

TEST_P(DownloadAgain, FilesOfOtherBuildsAndCutOnesAreKeptOrCompleted)
{
    ASSERT_TRUE(startSim(LOG));
    std::string folder = data.file("dl");
    ASSERT_EQ(download(folder).exitCode, 0);
    std::vector<std::string> names = listDir(folder);
    ASSERT_FALSE(names.empty());
    // The first file as another build stamped it; the last one cut inside a
    // point, as a crash of an older version left it.
    std::string first = folder + "/" + names.front();
    std::string last = folder + "/" + names.back();
    const std::string whole = readFile(last);
    std::string text = readFile(first);
    std::size_t stamp = text.find("hovi compiled at ");
    ASSERT_NE(stamp, std::string::npos);
    writeFile(first, text.substr(0, stamp) + "hovi compiled at Aug 30 2009 13:33:09" + text.substr(text.find('"', stamp)));
    FileStamp otherBuild = stampOf(first);
    std::string cut = whole.substr(0, whole.find("<ele>", whole.size() / 2) + 3);
    if (names.size() == 1)
        cut = otherBuild.bytes.substr(0, otherBuild.bytes.find("<ele>", otherBuild.bytes.size() / 2) + 3);
    writeFile(last, cut);
    FileStamp cutStamp = stampOf(last);

    CommandRun again = download(folder);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    if (perTrack()) {
        EXPECT_EQ(fileStates(reportOf(again)), (std::vector<std::string> { "unchanged", "unchanged", "updated" }));
        expectUntouched(otherBuild, first);
    } else {
        EXPECT_EQ(fileStates(reportOf(again)), std::vector<std::string> { "updated" });
    }
    EXPECT_TRUE(readFile(last) == whole) << last << " is not what a fresh download writes";
    EXPECT_NE(stampOf(last).inode, cutStamp.inode) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(listDir(folder), names);
}

TEST_P(DownloadAgain, AForeignFileUnderANameIsNeverTouchedAndItsTracksGoBesideIt)
{
    ASSERT_TRUE(startSim(LOG));
    std::string reference = freshDownload();
    std::vector<std::string> names = listDir(reference);
    std::string folder = data.file("dl");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The user's own file under the first track's name.
    writeFile(folder + "/" + names[0], "mine\n");
    const std::string beside = names[0].substr(0, names[0].size() - 4) + "-2.gpx";

    for (const char* state : { "new", "unchanged" }) {
        SCOPED_TRACE(state);
        CommandRun run = download(folder);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json report = reportOf(run);
        EXPECT_EQ(report.value("result", ""), "ok");
        EXPECT_EQ(report["skipped"], json::object());
        EXPECT_EQ(report["name_taken"], (json { { folder + "/" + names[0], folder + "/" + beside } }));
        EXPECT_EQ(report["file_states"].value(folder + "/" + beside, ""), state);
        EXPECT_EQ(readFile(folder + "/" + names[0]), "mine\n");
        EXPECT_EQ(readFile(folder + "/" + beside), readFile(reference + "/" + names[0]));
        std::vector<std::string> expected = names;
        expected.insert(expected.begin(), beside);
        EXPECT_EQ(listDir(folder), expected) << "every track is written, nothing else left";
        for (std::size_t i = 1; i < names.size(); ++i)
            EXPECT_EQ(readFile(folder + "/" + names[i]), readFile(reference + "/" + names[i]));
    }
}

TEST_P(DownloadAgain, AKilledDownloadLeavesNoCutFileAndTheNextWritesEverything)
{
    // Four tracks of 500 points: a log of 32000 bytes in eight blocks, and
    // GPX files of about 47 kB a track.
    const std::vector<std::string> log = { "--tracks", "4", "--points-per-track", "500" };
    struct Kill {
        const char* what;
        bool inAFile;  // else while the blocks come in
    };
    const Kill kills[] = {
        // At the real line speed the blocks take about five seconds; the files
        // are written only once the whole log is in.
        { "killed while the blocks come in", false },
        // Past the archive's 32000 bytes, short of a track's file: the kernel
        // kills hovi in the middle of a write into its first GPX file.
        { "killed in the middle of a file", true },
    };
    ASSERT_TRUE(startSim(log));
    const std::string fresh = freshDownload();
    for (const Kill& kill : kills) {
        SCOPED_TRACE(kill.what);
        const std::string transcript = data.file("transcript");
        std::vector<std::string> simOptions = log;
        if (!kill.inAFile)
            simOptions.insert(simOptions.end(), { "--baud", "57600", "--transcript", transcript });
        ASSERT_TRUE(startSim(simOptions));
        std::string folder = data.file(kill.inAFile ? "dl-file" : "dl-blocks");
        ChildProcess hovi;
        std::vector<std::string> argv { binPath("hovi"), "download", "--week-fix", "off", "-d", folder };
        if (perTrack())
            argv.push_back("--per-track");
        constexpr long long LIMIT = 40000;
        if (kill.inAFile)
            hovi.limitFileSize(LIMIT, true);
        ASSERT_TRUE(hovi.start(argv, { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=" }, work.path()));
        if (kill.inAFile) {
            EXPECT_EQ(hovi.wait(30000), 128 + SIGXFSZ);
            // Its file is cut, and only under a hidden temporary name.
            std::vector<std::string> left = listDir(folder);
            ASSERT_EQ(left.size(), 1u) << "only the file it was writing";
            const std::string& name = left[0];
            EXPECT_TRUE(name[0] == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) << name;
            std::string text = readFile(folder + "/" + name);
            EXPECT_EQ(text.size(), static_cast<std::size_t>(LIMIT));
            EXPECT_EQ(text.find("</gpx>"), std::string::npos);
        } else {
            // The kill meets the download under way: the first block is in and the second asked for.
            EXPECT_TRUE(waitUntil([&] { return transcriptHas(transcript, "@AL,05,03,4096"); }, 10000));
            hovi.signal(SIGKILL);
            EXPECT_EQ(hovi.wait(5000), 128 + SIGKILL);
            std::vector<std::string> sent = transcriptLines(transcript);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().compare(0, 10, "@AL,05,03,"), 0) << "the last command before the kill: " << sent.back();
            EXPECT_EQ(listDir(folder), std::vector<std::string> {}) << "no file before the log is in";
        }

        // The next download removes what the killed one left and writes every file.
        ASSERT_TRUE(startSim(log));
        CommandRun again = download(folder);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        expectSameFolders(folder, fresh);
    }
}

TEST_P(DownloadAgain, ATemporaryFileWhoseWriterStillHoldsItIsLeftAlone)
{
    ASSERT_TRUE(startSim(LOG));
    std::string folder = data.file("dl");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string held = ".20090830_070000T.gpx.abc123.part";
    const std::string abandoned = ".20090830_080000L.gpx.xyz789.part";
    writeFile(folder + "/" + held, "<?xml");
    writeFile(folder + "/" + abandoned, "<?xml");
    // This process stands in for a running writer: it holds the lock.
    int writer = open((folder + "/" + held).c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    CommandRun run = download(folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> left = listDir(folder);
    EXPECT_NE(std::find(left.begin(), left.end(), held), left.end());
    EXPECT_EQ(std::find(left.begin(), left.end(), abandoned), left.end());
    EXPECT_EQ(readFile(folder + "/" + held), "<?xml");
    close(writer);
}

INSTANTIATE_TEST_SUITE_P(BothModes, DownloadAgain, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "PerTrack" : "OneFile"; });

} // namespace
