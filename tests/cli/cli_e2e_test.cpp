// The command line end to end: the real hovi binary against logger-sim on a
// pseudo-terminal, each run checked by its exit code, its output and the
// files it leaves.

#include "serial/port_open.h"
#include "serial/serial_port.h"
#include "tests/cli/command_run.h"
#include "tests/nmea/nmea_samples.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using json = nlohmann::json;

// Simulators here sit on COM6 unless a test needs another number. hovi falls back to 6 when
// neither -p nor HOVI_PORT names a port, so commands such as hovi({ "status" }) reach the
// simulator only while the two numbers agree. Some tests also spell out "COM6".
constexpr int COM = 6;
// Two tracks of 20 points: 640 bytes, one block, an error budget of one failed attempt.
const std::vector<std::string> SMALL_LOG = { "--tracks", "2", "--points-per-track", "20" };
// 2 tracks of 20 points, so it has to change together with SMALL_LOG. At 16 bytes a point this
// gives the 640 bytes of the status test; the texts "points:   40" and "Erase all 40 points"
// repeat the number by hand.
constexpr int SMALL_POINTS = 40;

// Plain substring search, case-sensitive; an empty part is found in any text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// getline drops the line ends, and a final newline adds no empty entry: "a\nb\n" and "a\nb" both
// give two lines, empty text gives none. A line count therefore does not tell whether the last
// line was ended.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        found.push_back(line);
    return found;
}

// The false turns off exceptions: output that is not JSON comes back as a discarded value, for
// which is_object() and is_array() are both false. That is why the tests assert the type, with the
// raw output as message, before they look at keys.
json parsed(const std::string& text)
{
    return json::parse(text, nullptr, false);
}

// realpath follows links down to the device itself. A dangling link or a missing path gives an
// empty string, so callers that go on to use the result assert that it is not empty.
std::string devicePath(const std::string& link)
{
    char resolved[PATH_MAX];
    return realpath(link.c_str(), resolved) ? resolved : "";
}

// The first list is taken by value, so shared constants such as SMALL_LOG stay as they are. The
// order is kept, b after a, which matters for the environment list, where an extra setting has to
// come after the default it replaces.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// GoogleTest builds a new fixture for each test, so the folders start empty and no file, COM link
// or setting passes from one test to another. Within a test they are shared: a loop that needs a
// clean folder for each pass makes its own TempDir.
class Cli : public ::testing::Test {
protected:
    // The folder where simulators make their COM<n> links and where hovi looks for them, through
    // HOVI_PORT_DIR.
    TempDir ports;
    // The folder hovi runs in, hence where a download lands when neither -d nor the settings name
    // another. Many tests expect it empty afterwards to show that nothing was written unasked.
    TempDir work;
    TempDir config;  // XDG_CONFIG_HOME: hovi.conf is config/hovi/hovi.conf

    // Extras go last, so a test passing HOVI_PORT=5 puts it after the empty HOVI_PORT and counts
    // on the later entry taking effect. XDG_CONFIG_HOME points at the test's own folder, so
    // settings apply only when the test wrote them.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const
    {
        // An empty HOVI_PORT counts as unset: the caller's own setting stays out.
        return plus({ "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "XDG_CONFIG_HOME=" + config.path() }, extra);
    }
    // Call it before the hovi run that is to read the settings. The mkdir result is not looked at,
    // so a second call, with the folder already there, goes straight on to the write.
    void writeSettings(const std::string& text)
    {
        mkdir(config.file("hovi").c_str(), 0700);
        writeFile(config.file("hovi/hovi.conf"), text);
    }
    // Runs hovi to its end and returns exit code and output; tests that must signal a running hovi
    // use ChildProcess instead. errorsTo decides whether stderr is a pipe or a terminal, which is
    // what switches the progress line of download on.
    CommandRun hovi(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
        ErrorsTo errorsTo = ErrorsTo::PIPE)
    {
        return runCommand(plus({ binPath("hovi") }, args), environment(extraEnv), work.path(), errorsTo);
    }
    // Pointer count of the logger on COM<com>, read with `status --json`; -1 when that fails.
    int pointsOnLogger(int com = COM)
    {
        // A run of its own, so the count is what the logger answers after the command under test
        // has exited, not what that command claimed. The port has to be free again by then.
        CommandRun run = hovi({ "status", "-p", std::to_string(com), "--json" });
        json status = parsed(run.out);
        // is_object() comes before contains(), so failed output ends here. -1 differs from both
        // counts the tests look for, the full log and 0, so a status that fails cannot pass for an
        // erased log.
        if (run.exitCode != 0 || !status.is_object() || !status.contains("points"))
            return -1;
        return status["points"].get<int>();
    }
};

TEST_F(Cli, StatusShowsTheLoggersPointersAndVersionsAsTextAndJson)
{
    LoggerSim sim;
    // The start values differ from each other (1024 for reading, 512 for the memory), so a report
    // that mixes up the two fields fails.
    ASSERT_TRUE(sim.start(ports.path(), COM,
        plus(SMALL_LOG, { "--read-start", "1024", "--mem-start", "512", "--mem-end", "65536", "--hw", "HW-7",
                            "--sw", "SW 1.25", "--log", "LOG-3" })));

    CommandRun asJson = hovi({ "status", "--json" });
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    EXPECT_EQ(asJson.err, "");
    json status = parsed(asJson.out);
    ASSERT_TRUE(status.is_object()) << asJson.out;
    // Compared as a whole object, so a missing key fails and so does an additional one; the order
    // of keys does not matter. The write position is the read start plus the log: 1024 + 40 * 16 =
    // 1664, the number the text output must show too.
    const json expected = {
        { "points", SMALL_POINTS }, { "bytes", SMALL_POINTS * 16 }, { "read_start", 1024 },
        { "write_pos", 1024 + SMALL_POINTS * 16 }, { "mem_start", 512 }, { "mem_end", 65536 },
        { "hardware", "HW-7" }, { "software", "SW 1.25" }, { "log", "LOG-3" },
    };
    EXPECT_EQ(status, expected);
    // Parsing ignores white space, so an object spread over several lines would pass the
    // comparison above; the line count is what rules that out.
    EXPECT_EQ(lines(asJson.out).size(), 1u) << "one object on one line";

    CommandRun asText = hovi({ "status" });
    EXPECT_EQ(asText.exitCode, 0) << asText.err;
    const std::vector<std::string> text = lines(asText.out);
    // An assertion, because the checks below index up to text[5].
    ASSERT_EQ(text.size(), 6u) << asText.out;
    EXPECT_EQ(text[0], "points:   40");
    EXPECT_EQ(text[1], "bytes:    640");
    // This line is checked in pieces, which leaves the wording around the two memory bounds open.
    EXPECT_TRUE(contains(text[2], "read start 1024") && contains(text[2], "write position 1664")
        && contains(text[2], "512") && contains(text[2], "65536")) << text[2];
    EXPECT_EQ(text[3], "hardware: HW-7");
    EXPECT_EQ(text[4], "software: SW 1.25");
    EXPECT_EQ(text[5], "log:      LOG-3");
}

// One download mode with the number of files it must leave: three tracks go into one file, or into
// three with --per-track.
struct ModeCase {
    const char* name;
    bool perTrack;
    std::size_t files;
};

// Runs both modes as JSON, each against its own simulator, port folder and target folder, so files
// of the first pass cannot count in the second. The text output is checked afterwards on the
// fixture's own folders, which the loop must have left empty.
TEST_F(Cli, DownloadReportsItsFilesAndCountsInBothModes)
{
    for (const ModeCase& mode : { ModeCase { "one file", false, 1 }, ModeCase { "per track", true, 3 } }) {
        SCOPED_TRACE(mode.name);
        TempDir portDir, target;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(portDir.path(), COM, { "--tracks", "3", "--points-per-track", "20" }));
        std::vector<std::string> args { binPath("hovi"), "download", "-d", target.path(), "--json" };
        if (mode.perTrack)
            args.push_back("--per-track");
        // Not through hovi(), which would point HOVI_PORT_DIR at the fixture's folder instead of
        // this pass's portDir. It still runs in work, so a stray file would show there.
        CommandRun run = runCommand(args, { "HOVI_PORT_DIR=" + portDir.path(), "HOVI_PORT=" }, work.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json report = parsed(run.out);
        ASSERT_TRUE(report.is_object()) << run.out;
        EXPECT_EQ(report["result"], "ok");
        // 3 tracks of 20 points.
        EXPECT_EQ(report["points"], 60);
        EXPECT_EQ(report["tracks"], 3);
        EXPECT_EQ(report["errors"], 0);
        EXPECT_EQ(report["budget"], 1);
        EXPECT_FALSE(report.contains("erased")) << "only --erase-after adds it";
        ASSERT_TRUE(report["files"].is_array());
        EXPECT_EQ(report["files"].size(), mode.files);
        // The folder is counted as well as the report, so a file that was written but not reported
        // fails here.
        EXPECT_EQ(listDir(target.path()).size(), mode.files);
        for (const json& file : report["files"]) {
            const std::string path = file.get<std::string>();
            // rfind with position 0 can match at the start of the string or not at all, which
            // makes it a prefix test: 0 when the path begins with the target folder, npos
            // otherwise.
            EXPECT_EQ(path.rfind(target.path() + "/", 0), 0u) << path << " lies in the -d folder";
            EXPECT_TRUE(contains(readFile(path), "</gpx>")) << path << " is whole";
        }
        EXPECT_TRUE(listDir(work.path()).empty()) << "nothing lands in the working folder";
        // The log stays on the logger.
        EXPECT_EQ(runCommand({ binPath("hovi"), "status", "--json" },
                      { "HOVI_PORT_DIR=" + portDir.path(), "HOVI_PORT=" }).exitCode, 0);
    }

    // Text: the files, one per line, then the summary; nothing on stderr off a terminal.
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, { "--tracks", "3", "--points-per-track", "20" }));
    CommandRun text = hovi({ "download", "--per-track" });
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const std::vector<std::string> printed = lines(text.out);
    const std::vector<std::string> written = listDir(work.path());
    ASSERT_EQ(written.size(), 3u);
    // Three file names, two summary lines, the heading "New tracks:" and three tracks. The indices
    // below, up to printed[8], depend on this count.
    ASSERT_EQ(printed.size(), 9u) << text.out;
    // Without -d the printed names are relative to the working folder, so they equal the bare
    // names of the listing. The order must agree as well.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(printed[i], written[i]);
    EXPECT_EQ(printed[3], "Downloaded 60 points in 3 tracks into 3 files (3 new, 0 updated, 0 unchanged).");
    // 60 points of 16 bytes each, all of them read over the line.
    EXPECT_EQ(printed[4], "960 bytes from the logger, 0 from the log archive.");
    // Then the tracks, all of them new.
    EXPECT_EQ(printed[5], "New tracks:");
    // Looks for "  Track 001  " to "  Track 003  " in printed[6] to printed[8]. The two blanks at
    // the end close the number, so that 0010 would not match.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(printed[6 + static_cast<std::size_t>(i)].starts_with("  Track 00" + std::to_string(i + 1) + "  "))
            << printed[6 + static_cast<std::size_t>(i)];
}

// The dialog's files are the reference: for each mode the driver downloads through the dialog, the
// command line downloads the same log, and the two folders must hold the same names with the same
// bytes. One simulator serves all four downloads, since none of them erases.
TEST_F(Cli, DownloadWritesTheSameFilesAsTheDialogInBothModes)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, { "--tracks", "3", "--points-per-track", "30" }));
    for (int perTrack : { 0, 1 }) {
        SCOPED_TRACE(perTrack ? "per track" : "one file");
        // New folders for each mode, so that neither program meets files from the pass before.
        TempDir dialogFolder, cliFolder;
        // The loop value goes into the script, for example "check 4042 1" for a file per track,
        // which puts the dialog into the same mode as the flag below. The last line waits for
        // Ready, so the files are looked at after the download has ended.
        DriverRun dialog = runDriver("check 4042 " + std::to_string(perTrack) + "\npress 4023\nwait 4044 Ready 30000\n",
            ports.path(), dialogFolder.path());
        ASSERT_EQ(dialog.exitCode, 0);
        std::vector<std::string> args { "download", "-d", cliFolder.path() };
        if (perTrack)
            args.push_back("--per-track");
        CommandRun run = hovi(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const std::vector<std::string> dialogFiles = listDir(dialogFolder.path());
        ASSERT_EQ(dialogFiles.size(), perTrack ? 3u : 1u);
        // The name lists must agree first; the loop then reads each name in both folders.
        ASSERT_EQ(listDir(cliFolder.path()), dialogFiles);
        // The contents are compared inside EXPECT_TRUE, so a difference prints the file name and
        // not two whole GPX files.
        for (const std::string& name : dialogFiles)
            EXPECT_TRUE(readFile(cliFolder.file(name)) == readFile(dialogFolder.file(name))) << name << " differs";
    }
}

// folder= of hovi.conf is where download puts its files; -d goes over it.
TEST_F(Cli, DownloadGoesIntoTheSettingsFolderUnlessDNamesAnother)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    TempDir home;
    // The folder has to exist beforehand: hovi does not make a missing settings folder but fails
    // with exit code 4, as the next test shows.
    ASSERT_EQ(mkdir(home.file("Tracks").c_str(), 0700), 0);
    // One text covers several forms the reader must accept: a comment line, a key with and without
    // blanks around the equals sign, a comment after a value, and a leading ~.
    writeSettings("# mine\nweek-fix=off\nfolder = ~/Tracks  # the card\n");
    // HOME is the temporary folder, so ~/Tracks resolves there and not in the home of whoever runs
    // the tests.
    const std::vector<std::string> homeEnv { "HOME=" + home.path() };

    CommandRun run = hovi({ "download", "--json" }, homeEnv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    json report = parsed(run.out);
    ASSERT_TRUE(report.is_object()) << run.out;
    const std::vector<std::string> names = listDir(home.file("Tracks"));
    ASSERT_EQ(names.size(), 1u);
    // The report names the file by its full path, with the ~ expanded.
    EXPECT_EQ(report["files"], json::array({ home.file("Tracks/" + names[0]) }));
    EXPECT_TRUE(contains(readFile(home.file("Tracks/" + names[0])), "</gpx>"));
    EXPECT_TRUE(listDir(work.path()).empty()) << "nothing lands in the working folder";

    // -d over it, relative to where hovi runs; the settings folder is left alone.
    run = hovi({ "download", "-d", "mine/here" }, homeEnv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Neither mine nor mine/here existed, so a folder given with -d is created, parent included.
    // The file name is the same as before because the log is the same.
    EXPECT_EQ(listDir(work.file("mine/here")), names);
    EXPECT_EQ(lines(run.out).front(), "mine/here/" + names[0]);
    EXPECT_EQ(listDir(home.file("Tracks")), names);

    // live --log writes the dialog's text log, into the same folder.
    run = hovi({ "live", "--log", "--count", "1" }, homeEnv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> after = listDir(home.file("Tracks"));
    // The GPX file from before plus the new text log; the next check picks whichever of the two is
    // not names[0].
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(readFile(home.file("Tracks/" + (after[0] == names[0] ? after[1] : after[0]))).rfind("$TXT LOG", 0), 0u);
    // Only the folder made by -d above is here, so live wrote its log to the settings folder and
    // nowhere else.
    EXPECT_EQ(listDir(work.path()), std::vector<std::string> { "mine" });
}

TEST_F(Cli, ASettingsFolderThatIsNotThereIsAFileErrorAndNotMade)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    TempDir home;
    // Neither card nor GPS exists below the temporary home, like the mount point of a card that is
    // not in.
    writeSettings("folder=~/card/GPS\n");
    CommandRun run = hovi({ "download" }, { "HOME=" + home.path() });
    EXPECT_EQ(run.exitCode, 4);
    // The message must hold the expanded path, not the ~ form of the settings.
    EXPECT_TRUE(contains(run.err, home.file("card/GPS"))) << run.err;
    EXPECT_TRUE(contains(run.err, config.file("hovi/hovi.conf"))) << "says where it was set: " << run.err;
    EXPECT_TRUE(contains(run.err, "-d")) << run.err;
    EXPECT_TRUE(listDir(home.path()).empty()) << "a card that is not mounted must not become a folder";
    EXPECT_TRUE(listDir(work.path()).empty());
    EXPECT_EQ(pointsOnLogger(), SMALL_POINTS) << "the logger keeps its log";

    // -d still works past it.
    TempDir target;
    // The same settings are still in force; -d replaces the folder, so the missing one no longer
    // matters.
    run = hovi({ "download", "-d", target.path() }, { "HOME=" + home.path() });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listDir(target.path()).size(), 1u);
}

TEST_F(Cli, DownloadOntoAFileOfTheSameNameWritesBesideItAndSaysSo)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    // A download into another folder first, to learn which name hovi gives this log and what the
    // file should hold. Both are needed below, to block the name and to compare the file written
    // beside it.
    TempDir first;
    ASSERT_EQ(hovi({ "download", "-d", first.path() }).exitCode, 0);
    const std::vector<std::string> names = listDir(first.path());
    ASSERT_EQ(names.size(), 1u);
    // Cuts the four characters of ".gpx" and puts the number before the extension: "a.gpx" becomes
    // "a-2.gpx".
    const std::string beside = names[0].substr(0, names[0].size() - 4) + "-2.gpx";

    // A foreign file under the very name the download will want. It must keep this content through
    // both runs.
    writeFile(work.file(names[0]), "mine\n");
    CommandRun run = hovi({ "download" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, names[0] + " holds other tracks: wrote " + beside + " beside it.\n")) << run.out;
    EXPECT_EQ(readFile(work.file(beside)), readFile(first.file(names[0])));

    // The second run meets its own file from the first. It must recognise it and report it as
    // unchanged, not go on to a third name, while still telling that the plain name is taken.
    run = hovi({ "download", "--json" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    json report = parsed(run.out);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["result"], "ok");
    EXPECT_EQ(report["files"], json::array({ beside }));
    // The parentheses are needed: the preprocessor does not treat braces as grouping, so the comma
    // inside them would split the macro's arguments.
    EXPECT_EQ(report["file_states"], (json { { beside, "unchanged" } }));
    EXPECT_EQ(report["skipped"], json::object());
    EXPECT_EQ(report["name_taken"], (json { { names[0], beside } }));
    EXPECT_EQ(readFile(work.file(names[0])), "mine\n");
    // The order is part of the check: '-' sorts before '.', so "a-2.gpx" comes ahead of "a.gpx".
    EXPECT_EQ(listDir(work.path()), (std::vector<std::string> { beside, names[0] }));
}

TEST_F(Cli, EraseAfterACleanDownloadErasesAndKeepsTheFiles)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    CommandRun run = hovi({ "download", "--erase-after", "--json" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    json report = parsed(run.out);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["result"], "ok");
    EXPECT_EQ(report["points"], SMALL_POINTS);
    EXPECT_EQ(report["erased"], true);
    ASSERT_EQ(report["files"].size(), 1u);
    // The reported path is relative to the folder hovi ran in, so it is resolved against work. The
    // text is kept to compare it with the file again at the end.
    const std::string gpx = readFile(work.file(report["files"][0].get<std::string>()));
    EXPECT_TRUE(contains(gpx, "</gpx>"));
    std::size_t points = 0;
    // Counts the track points by their opening tag; starting one character after a match keeps the
    // search from finding the same one again. Any number above zero will do: the check is that the
    // log reached the file before it was erased.
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1))
        ++points;
    EXPECT_GT(points, 0u);
    EXPECT_EQ(pointsOnLogger(), 0);
    EXPECT_EQ(readFile(work.file(report["files"][0].get<std::string>())), gpx) << "the erase leaves the file alone";

    // Text: the summary says so.
    LoggerSim again;
    // The first logger is empty by now and still holds COM6 in ports, so the text run gets a full
    // simulator in a port folder of its own.
    TempDir otherPorts;
    ASSERT_TRUE(again.start(otherPorts.path(), COM, SMALL_LOG));
    TempDir folder;
    CommandRun text = runCommand({ binPath("hovi"), "download", "--erase-after", "-d", folder.path() },
        { "HOVI_PORT_DIR=" + otherPorts.path(), "HOVI_PORT=" });
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "The logger's memory was erased.")) << text.out;
}

// Three tracks of 100 points: 4800 bytes in two blocks, an error budget of
// one failed attempt.
const std::vector<std::string> TWO_BLOCK_LOG = { "--tracks", "3", "--points-per-track", "100" };
// 3 tracks of 100 points. The first block carries 256 of them (4096 bytes at 16 bytes each), the
// second the remaining 44 (704 bytes).
constexpr int TWO_BLOCK_POINTS = 300;

// A download that ends early must not lead to an erase, even though part of the log has arrived.
// The test checks this in the report, in the text output and on the logger itself.
TEST_F(Cli, UsedUpBudgetExitsOneAndEraseAfterErasesNothing)
{
    // The second block fails its checksum: the one failed attempt allowed is gone.
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(TWO_BLOCK_LOG, { "--block-fault", "bad-checksum:2" })));
    CommandRun run = hovi({ "download", "--erase-after", "--json" });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    json report = parsed(run.out);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["result"], "bad checksum");
    EXPECT_EQ(report["erased"], false);
    EXPECT_EQ(report["budget"], 1);
    EXPECT_EQ(report["errors"], 1);
    // 4096 / 16. The 44 points of the failed block are not counted.
    EXPECT_EQ(report["points"], 256) << "the first block's records";
    EXPECT_TRUE(contains(run.err, "checksum")) << run.err;
    EXPECT_EQ(pointsOnLogger(), TWO_BLOCK_POINTS) << "nothing was erased";

    // The same in text: the output says why nothing was erased.
    LoggerSim again;
    // The first simulator still runs on COM6 in ports, so the second needs another port folder.
    TempDir otherPorts, folder;
    ASSERT_TRUE(again.start(otherPorts.path(), COM, plus(TWO_BLOCK_LOG, { "--block-fault", "bad-checksum:2" })));
    CommandRun text = runCommand({ binPath("hovi"), "download", "--erase-after", "-d", folder.path() },
        { "HOVI_PORT_DIR=" + otherPorts.path(), "HOVI_PORT=" });
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(contains(text.out, "Not erased: the download did not succeed")) << text.out;
    EXPECT_TRUE(contains(text.out, "1 of 1 retry used")) << text.out;
}

TEST_F(Cli, BudgetUsedUpOnTheFirstBlockIsALineFailureNotAFileError)
{
    // No block was accepted, so no file was ever tried: the line failed.
    LoggerSim sim;
    // SMALL_LOG fits in one block, so failing block 1 leaves the download with nothing at all.
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--block-fault", "bad-checksum:1" })));
    CommandRun run = hovi({ "download", "--erase-after", "--json" });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    json report = parsed(run.out);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["errors"], 1);
    EXPECT_EQ(report["budget"], 1);
    EXPECT_EQ(report["erased"], false);
    // With no file written, the failure must not be explained as a clash of file names.
    EXPECT_FALSE(contains(run.err, "a file of that name")) << run.err;
    EXPECT_TRUE(listDir(work.path()).empty());
    EXPECT_EQ(pointsOnLogger(), SMALL_POINTS);
}

// A wrong command line and a piece of text that the message on stderr must hold, mostly the
// offending word itself.
struct UsageCase {
    std::vector<std::string> args;
    const char* inErrors;
};

// No simulator runs here, and a missing port would give exit code 3. Getting 2 therefore also
// shows that the arguments are judged before the port is opened.
TEST_F(Cli, UsageErrorsExitTwo)
{
    const UsageCase cases[] = {
        { { "frobnicate" }, "--help" },
        { { "status", "--bogus" }, "--bogus" },
        { { "status", "-p", "abc" }, "abc" },
        { { "download", "-p", "6x" }, "6x" },
        { { "live", "--count", "abc" }, "count" },
        { { "link", "seven", "/dev/null" }, "seven" },
        { { "erase" }, "--yes" },
    };
    for (const UsageCase& c : cases) {
        // The arguments joined by blanks, so that a failure names the command line it belongs to.
        std::string shown;
        for (const std::string& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        CommandRun run = hovi(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(contains(run.err, c.inErrors)) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The same refusal as in the usage cases, but with a logger that could be erased: the point count
// afterwards proves that the command stopped before doing it.
TEST_F(Cli, EraseWithoutYesAndWithoutATerminalRefusesAndKeepsTheLog)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    CommandRun run = hovi({ "erase" });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "--yes")) << run.err;
    EXPECT_EQ(pointsOnLogger(), SMALL_POINTS);
}

TEST_F(Cli, EraseWithYesEmptiesTheLog)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    // Makes sure the log is full beforehand, so that the 0 at the end is the work of the erase.
    ASSERT_EQ(pointsOnLogger(), SMALL_POINTS);
    CommandRun run = hovi({ "erase", "--yes" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "The logger's memory was erased")) << run.out;
    EXPECT_EQ(pointsOnLogger(), 0);
}

// The refusal comes first because accepting empties the log: the other way round, the second
// question could no longer name 40 points. The question belongs on stderr and the outcome on
// stdout, and declining is no error, so both runs exit with 0.
TEST_F(Cli, EraseAtATerminalAsksWithThePointCount)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    const std::string question = "Erase all 40 points on the logger? [y/N]";

    CommandRun declined = runAtTerminal({ binPath("hovi"), "erase" }, environment(), work.path(), "n\n");
    EXPECT_EQ(declined.exitCode, 0) << declined.err;
    EXPECT_TRUE(contains(declined.err, question)) << declined.err;
    EXPECT_TRUE(contains(declined.out, "Nothing erased")) << declined.out;
    EXPECT_EQ(pointsOnLogger(), SMALL_POINTS);

    CommandRun accepted = runAtTerminal({ binPath("hovi"), "erase" }, environment(), work.path(), "y\n");
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_TRUE(contains(accepted.err, question)) << accepted.err;
    EXPECT_TRUE(contains(accepted.out, "The logger's memory was erased")) << accepted.out;
    EXPECT_EQ(pointsOnLogger(), 0);
}

// A port that opens but sends nothing is a logger failure, exit code 1, unlike a port that cannot
// be opened, which gives 3.
TEST_F(Cli, SilentSimulatorExitsOneForEveryLoggerCommand)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--silent" })));
    CommandRun status = hovi({ "status" });
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(contains(status.err, "no NMEA") && contains(status.err, "hovi ports --probe")) << status.err;
    EXPECT_EQ(status.out, "");

    CommandRun download = hovi({ "download", "--json" });
    EXPECT_EQ(download.exitCode, 1);
    // Even a failed download prints its JSON report, so a script can read the reason from result.
    json report = parsed(download.out);
    ASSERT_TRUE(report.is_object()) << download.out;
    EXPECT_EQ(report["result"], "no nmea");
    EXPECT_TRUE(listDir(work.path()).empty());

    // --yes is needed to get as far as the line; without it the command would stop at the missing
    // confirmation with exit code 2.
    CommandRun erase = hovi({ "erase", "--yes" });
    EXPECT_EQ(erase.exitCode, 1);
    EXPECT_TRUE(contains(erase.err, "no NMEA")) << erase.err;
}

TEST_F(Cli, RefusedLoginExitsOne)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--fault", "login-refused" })));
    CommandRun status = hovi({ "status" });
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_TRUE(contains(status.err, "refused the login")) << status.err;
    EXPECT_EQ(status.out, "");

    CommandRun erase = hovi({ "erase", "--yes" });
    EXPECT_EQ(erase.exitCode, 1);
    EXPECT_TRUE(contains(erase.err, "refused the login") && contains(erase.err, "nothing was erased")) << erase.err;
    // The word may appear on stderr, as part of "nothing was erased", but stdout must not hold it
    // in any form.
    EXPECT_FALSE(contains(erase.out, "erased")) << erase.out;

    CommandRun download = hovi({ "download", "--json", "--erase-after" });
    EXPECT_EQ(download.exitCode, 1);
    json report = parsed(download.out);
    ASSERT_TRUE(report.is_object()) << download.out;
    EXPECT_EQ(report["result"], "login refused");
    // With --erase-after the key is there even when the login failed, as false; without the option
    // it is left out altogether.
    EXPECT_EQ(report["erased"], false);
    EXPECT_EQ(report["points"], 0);
    EXPECT_TRUE(listDir(work.path()).empty());
}

// No simulator is started, so there is no COM7 in the port folder. erase gets --yes because it
// would otherwise end with exit code 2 before it looked for the port.
TEST_F(Cli, MissingComLinkExitsThreeAndNamesHoviLink)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "status", "-p", "7" }, { "download", "-p", "7" }, { "live", "-p", "7" }, { "erase", "--yes", "-p", "7" } }) {
        SCOPED_TRACE(args[0]);
        CommandRun run = hovi(args);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(contains(run.err, "hovi link 7")) << run.err;
        EXPECT_EQ(lines(run.err).size(), 1u) << "one line: " << run.err;
    }
}

TEST_F(Cli, BusyPortExitsThreeAndSaysWhoHoldsIt)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    // The test process itself opens the port and keeps it during the run, so the pid hovi must
    // name is this process's own.
    SerialPort held = openPortAtPath(ports.file("COM6"), 57600, 100);
    ASSERT_TRUE(held.isOpen());
    CommandRun run = hovi({ "status" });
    // Closed once the run is over, because the last check of the test needs the port free.
    closePort(held);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(contains(run.err, "held by")) << run.err;
    EXPECT_TRUE(contains(run.err, "pid " + std::to_string(getpid()))) << "names this test as the holder: " << run.err;
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;

    // Let go, the same command goes through.
    EXPECT_EQ(hovi({ "status" }).exitCode, 0);
}

// Runs hovi as a user who may see the COM link but not open the device behind it. Changing owner
// and user takes root, so the test skips elsewhere, and also where setpriv or the dialout group is
// absent.
TEST_F(Cli, NoAccessExitsThreeAndNamesTheGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run hovi as another user (setpriv) and to hand the device to a group";
    if (access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed (util-linux)";
    const group* dialout = getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "there is no dialout group";
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, SMALL_LOG));
    const std::string device = devicePath(ports.file("COM6"));
    ASSERT_FALSE(device.empty());
    // The device as a distribution hands out serial ports: root:dialout, 0660.
    ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
    // Owner and group may read and write, others may do nothing. User 65534 is neither root nor in
    // dialout, so opening the device must fail.
    ASSERT_EQ(chmod(device.c_str(), 0660), 0);
    // The nobody account must reach the COM link.
    ASSERT_EQ(chmod(ports.path().c_str(), 0755), 0);

    // --clear-groups drops the supplementary groups of the calling root; if dialout were among
    // them, the device would open after all. The command runs in / because the other user may not
    // be able to enter the work folder.
    CommandRun run = runCommand({ "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    binPath("hovi"), "status", "-p", "6" },
        environment(), "/");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "dialout") && contains(run.err, "usermod")) << run.err;
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(Cli, LiveCountThreeJsonPrintsThreeObjects)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--nmea-rate", "20" })));
    CommandRun run = hovi({ "live", "--count", "3", "--json" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> printed = lines(run.out);
    ASSERT_EQ(printed.size(), 3u) << run.out;
    // Listed for reading, not in the order of the output; a sorted copy is compared below.
    const std::vector<std::string> keys { "date", "time", "fix", "lat", "lon", "alt", "speed", "course", "sats",
        "pdop", "hdop", "vdop", "week_fix" };
    for (const std::string& line : printed) {
        json fix = parsed(line);
        ASSERT_TRUE(fix.is_object()) << line;
        std::vector<std::string> found;
        // A nlohmann::json object gives its keys in alphabetical order, whatever their order in
        // the text. The wanted list is sorted for that reason, and comparing whole lists catches
        // missing and additional keys alike.
        for (auto it = fix.begin(); it != fix.end(); ++it)
            found.push_back(it.key());
        std::vector<std::string> wanted = keys;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(found, wanted) << line;
        // The simulator's RMC carries a date, a time and a position.
        EXPECT_TRUE(fix["date"].is_string() && fix["date"].get<std::string>().size() == 10) << line;
        EXPECT_TRUE(fix["time"].is_string() && fix["time"].get<std::string>().size() == 8) << line;
        EXPECT_TRUE(fix["lat"].is_number() && fix["lon"].is_number()) << line;
        // null is allowed because a line can be printed before the first GGA has delivered a
        // satellite count.
        EXPECT_TRUE(fix["sats"].is_null() || fix["sats"].is_number_integer()) << line;
    }
    // After the first cycle the GGA and GSA have come too.
    json last = parsed(printed[2]);
    EXPECT_EQ(last["fix"], "3D") << printed[2];
    EXPECT_TRUE(last["alt"].is_number() && last["sats"].is_number_integer() && last["hdop"].is_number())
        << printed[2];
    EXPECT_TRUE(listDir(work.path()).empty()) << "no log without --log";
}

TEST_F(Cli, LiveShowsTheLastValueASentenceDeliveredAndNothingBefore)
{
    // One cycle: a sentence that the wait for NMEA takes, then three fixes.
    // The second GGA has quality 1 and unit M but an empty altitude: it
    // delivers no height, so the one before stands (not 0.0); before any GGA
    // there is none to show.
    const std::string emptyAltitude =
        withChecksum("$GPGGA,112912.000,4856.3328,N,01146.8259,E,1,07,1.5,,M,47.5,M,,0000");
    // Each RMC brings out one line, built from what came before it. The first RMC has no GGA ahead
    // of it, the second follows SAMPLE_GGA, and the third follows the GGA without altitude, which
    // still updates satellites and HDOP. Moving a sentence changes the expected lines below.
    writeFile(work.file("cycle.txt"),
        withChecksum("$GPGSV,1,1,00") + "\n" + SAMPLE_RMC + "\n" + SAMPLE_GGA + "\n"
            + withChecksum("$GPRMC,112912.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A") + "\n"
            + emptyAltitude + "\n"
            + withChecksum("$GPRMC,112913.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A") + "\n");
    // A logger that sends the cycle once, for each run.
    auto live = [&](std::vector<std::string> args) {
        // The simulator sends its cycle once, so the text run and the JSON run each get a new one.
        // hovi has ended before this one is destroyed at the end of the lambda, which frees COM6
        // for the next.
        LoggerSim sim;
        EXPECT_TRUE(sim.start(ports.path(), COM, { "--sentences", work.file("cycle.txt"), "--nmea-cycles", "1" }));
        return hovi(plus({ "live", "--count", "3", "--week-fix", "off" }, args));
    };

    // NMEA packs degrees and minutes together: 4856.3328 is 48 + 56.3328 / 60 = 48.938880, and
    // 01146.8259 is 11 + 46.8259 / 60 = 11.780432.
    const std::string position = "  N 48.938880  E 11.780432";
    // The speed is 35.75 knots * 0.514444 = 18.39 m/s. The third line shows the rule: 353.1 m
    // stands from the GGA before, while 7 satellites and HDOP 1.5 are new. PDOP and VDOP stay at
    // -- since no GSA is sent.
    const std::vector<std::string> expectedText {
        "2007-08-05 11:29:11  fix " + position + "  -- m  18.39 m/s  course 108.5  -- sats  PDOP -- HDOP -- VDOP --",
        "2007-08-05 11:29:12  fix " + position + "  353.1 m  18.39 m/s  course 108.5  6 sats  PDOP -- HDOP 2.0 VDOP --",
        "2007-08-05 11:29:13  fix " + position + "  353.1 m  18.39 m/s  course 108.5  7 sats  PDOP -- HDOP 1.5 VDOP --",
    };
    CommandRun asText = live({});
    EXPECT_EQ(asText.exitCode, 0) << asText.err;
    EXPECT_EQ(lines(asText.out), expectedText);

    CommandRun asJson = live({ "--json" });
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    const std::vector<std::string> printed = lines(asJson.out);
    ASSERT_EQ(printed.size(), 3u) << asJson.out;
    // nullptr becomes JSON null, so a value not yet delivered must be null and not 0.
    const json altitudes[] = { nullptr, 353.1, 353.1 };
    const json satellites[] = { nullptr, 6, 7 };
    for (std::size_t i = 0; i < printed.size(); ++i) {
        json fix = parsed(printed[i]);
        ASSERT_TRUE(fix.is_object()) << printed[i];
        EXPECT_EQ(fix["alt"], altitudes[i]) << printed[i];
        EXPECT_EQ(fix["sats"], satellites[i]) << printed[i];
        // Compared without tolerance: the position must be worked out to the same double and
        // printed with enough digits to read it back unchanged.
        EXPECT_EQ(fix["lat"], 48 + 56.3328 / 60.0) << printed[i];
        EXPECT_EQ(fix["pdop"], nullptr) << printed[i];
    }
}

TEST_F(Cli, InterruptedLiveLogIsClosedAndComplete)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--nmea-rate", "20" })));
    ChildProcess live;
    ASSERT_TRUE(live.start({ binPath("hovi"), "live", "--log" }, environment(), work.path()));
    std::string line;
    int shown = 0;
    // Three lines on stdout prove that live is running and logging before the signal is sent. The
    // time limit on each read keeps a silent run from hanging the test; the assertion below then
    // fails.
    while (shown < 3 && live.readLine(&line, 10000))
        ++shown;
    ASSERT_EQ(shown, 3);
    live.signal(SIGINT);
    // Ctrl-C is the normal way to end live, so it exits with 0, unlike an interrupted download,
    // which exits with 128 plus the signal number.
    EXPECT_EQ(live.wait(10000), 0);

    const std::vector<std::string> files = listDir(work.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string log = readFile(work.file(files[0]));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.rfind("$TXT LOG", 0), 0u) << log.substr(0, 80);
    EXPECT_EQ(log.back(), '\n') << "the last line is whole";
    int rmc = 0;
    for (const std::string& entry : lines(log)) {
        EXPECT_TRUE(entry.empty() || entry[0] == '$') << entry;
        if (entry.rfind("$GPRMC", 0) == 0)
            ++rmc;
    }
    // At least as many, not exactly: more cycles can arrive between the third line read here and
    // the signal.
    EXPECT_GE(rmc, shown) << "every cycle shown is in the log";
}

TEST_F(Cli, InterruptedDownloadLeavesNoCutFileAndTheLogIntact)
{
    // 3000 points at the line's speed take about nine seconds: the stop comes in the middle.
    const std::vector<std::string> longLog = { "--tracks", "3", "--points-per-track", "1000", "--baud", "57600" };
    // One way to be interrupted: the signal, the output mode and how the simulator behaves
    // meanwhile. mode is added after a fixed --json, so for the one-file cases the flag is merely
    // given twice, and the per-track case reports as JSON too.
    struct Case {
        const char* name;
        int signalNumber;
        const char* mode;
        std::vector<std::string> simOptions;
    } cases[] = {
        { "Ctrl-C, one file", SIGINT, "--json", longLog },
        { "SIGTERM, a file per track", SIGTERM, "--per-track", longLog },
        { "SIGHUP, one file", SIGHUP, "--json", longLog },
        // Unpaced, the second block stops after half its bytes at once: each read would wait three seconds.
        { "SIGTERM on a stalled line", SIGTERM, "--json",
            { "--tracks", "3", "--points-per-track", "1000", "--block-fault", "short:2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        LoggerSim sim;
        // The transcript of received commands lies in the download folder itself, so it has to be
        // removed before that folder is searched for GPX files.
        ASSERT_TRUE(sim.start(ports.path(), COM, plus(c.simOptions, { "--transcript", out.file("transcript") })));
        ChildProcess download;
        ASSERT_TRUE(download.start({ binPath("hovi"), "download", "--week-fix", "off", "-d", out.path(), "--json",
                                       c.mode },
            environment(), work.path()));
        // The stop meets the download under way: the first block is in and the second asked for.
        EXPECT_TRUE(waitUntil([&] { return transcriptHas(out.file("transcript"), "@AL,05,03,4096"); }, 10000));
        auto signalled = std::chrono::steady_clock::now();
        download.signal(c.signalNumber);
        // The shell's convention for a run ended by a signal: 130 for SIGINT, 143 for SIGTERM, 129
        // for SIGHUP.
        EXPECT_EQ(download.wait(15000), 128 + c.signalNumber);
        // Shorter than the three seconds a read waits on the stalled line, so hovi passes only if
        // the signal cuts the wait short.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(2000));
        std::string printed, line;
        // What hovi printed is still in the pipe after it has exited; the lines are joined again
        // before parsing.
        while (download.readLine(&line, 100))
            printed += line + "\n";
        json result = parsed(printed);
        EXPECT_EQ(result["result"], "stopped") << printed;
        // Left out for --per-track, where a first track already finished may rightly be listed.
        if (std::string(c.mode) == "--json") {
            EXPECT_EQ(result["files"], json::array()) << printed;
        }
        std::vector<std::string> sent = lines(readFile(out.file("transcript")));
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "@AL,02,01") << "the logout is the last command";
        std::remove(out.file("transcript").c_str());
        // Per track, the first track (1000 points, about three seconds) may be whole and stays.
        for (const std::string& name : listDir(out.path())) {
            std::string text = readFile(out.file(name));
            EXPECT_GE(text.size(), 7u) << name;
            // The closing tag and its newline are the last seven characters of a whole file, so a
            // file cut off anywhere fails.
            EXPECT_EQ(text.substr(text.size() - 7), "</gpx>\n") << name << " is cut";
        }
        // The logger keeps its whole log.
        CommandRun status = hovi({ "status", "--json" });
        EXPECT_EQ(status.exitCode, 0) << status.err;
        EXPECT_EQ(parsed(status.out)["points"], 3000) << status.out;
    }
}

TEST_F(Cli, PortsProbeTellsTheLoggerFromASilentDevice)
{
    LoggerSim talking, silent;
    ASSERT_TRUE(talking.start(ports.path(), 1, SMALL_LOG));
    ASSERT_TRUE(silent.start(ports.path(), 2, { "--silent" }));
    // A link to a path that does not exist: COM3 is an entry with no device behind it, the third
    // kind the list must tell apart.
    ASSERT_EQ(symlink((ports.path() + "/gone").c_str(), ports.file("COM3").c_str()), 0);

    CommandRun run = hovi({ "ports", "--probe", "--json" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    json list = parsed(run.out);
    ASSERT_TRUE(list.is_array()) << run.out;
    std::map<int, json> byCom;
    for (const json& entry : list) {
        ASSERT_TRUE(entry.contains("path") && entry.contains("target") && entry.contains("com")
            && entry.contains("state")) << entry;
        // Entries without a COM number must have the four keys but are not counted, so other
        // serial ports on the machine do not upset the count of three.
        if (entry["com"].is_number_integer())
            byCom[entry["com"].get<int>()] = entry;
    }
    ASSERT_EQ(byCom.size(), 3u) << run.out;
    EXPECT_EQ(byCom[1]["state"], "NMEA");
    EXPECT_EQ(byCom[1]["path"], ports.file("COM1"));
    EXPECT_EQ(byCom[1]["target"], devicePath(ports.file("COM1")));
    EXPECT_EQ(byCom[2]["state"], "silent");
    // The JSON state of the broken link is not fixed here, only that it is neither of the two
    // others; the text output below must call it broken.
    EXPECT_NE(byCom[3]["state"], "NMEA");
    EXPECT_NE(byCom[3]["state"], "silent");

    // Without --probe nothing is opened and there is no state.
    CommandRun plain = hovi({ "ports", "--json" });
    EXPECT_EQ(plain.exitCode, 0);
    json unprobed = parsed(plain.out);
    ASSERT_TRUE(unprobed.is_array()) << plain.out;
    for (const json& entry : unprobed)
        EXPECT_FALSE(entry.contains("state")) << entry;

    // Text: one line per entry with its COM number and state.
    CommandRun text = hovi({ "ports", "--probe" });
    EXPECT_EQ(text.exitCode, 0);
    // Flags instead of fixed positions, since the order of the lines and any further ports are
    // left open. Number and state must stand on the same line.
    bool nmeaLine = false, silentLine = false, brokenLine = false;
    for (const std::string& entry : lines(text.out)) {
        nmeaLine = nmeaLine || (contains(entry, "(COM1)") && contains(entry, "NMEA"));
        silentLine = silentLine || (contains(entry, "(COM2)") && contains(entry, "silent"));
        brokenLine = brokenLine || (contains(entry, "(COM3)") && contains(entry, "broken"));
    }
    EXPECT_TRUE(nmeaLine && silentLine && brokenLine) << text.out;
}

TEST_F(Cli, LinkThenStatusByNumber)
{
    // The simulator's own link lives in a separate folder and is called COM6, so reaching the
    // logger as COM9 can only work through the link that hovi makes.
    TempDir simPorts;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(simPorts.path(), COM, SMALL_LOG));
    const std::string device = devicePath(simPorts.file("COM6"));
    ASSERT_FALSE(device.empty());

    // The port folder is created on the way.
    const std::string folder = ports.path() + "/made/here";
    CommandRun link = runCommand({ binPath("hovi"), "link", "9", device }, { "HOVI_PORT_DIR=" + folder });
    EXPECT_EQ(link.exitCode, 0) << link.err;
    EXPECT_TRUE(contains(link.out, "COM9")) << link.out;
    // Compared after following the links: COM9 has to end at the same device as the simulator's
    // COM6.
    EXPECT_EQ(devicePath(folder + "/COM9"), device);

    CommandRun status = runCommand({ binPath("hovi"), "status", "-p", "9", "--json" },
        { "HOVI_PORT_DIR=" + folder, "HOVI_PORT=" });
    EXPECT_EQ(status.exitCode, 0) << status.err;
    json info = parsed(status.out);
    ASSERT_TRUE(info.is_object()) << status.out;
    EXPECT_EQ(info["points"], SMALL_POINTS);

    // A device that is not there, and a COM entry that is no link, are refused.
    CommandRun missing = runCommand({ binPath("hovi"), "link", "9", ports.path() + "/nothing" },
        { "HOVI_PORT_DIR=" + folder });
    EXPECT_NE(missing.exitCode, 0);
    // A refused link must not cost the user the working one, so the old link may not be removed
    // before the new device has been checked.
    EXPECT_EQ(devicePath(folder + "/COM9"), device) << "the old link stays";
    // An ordinary file under a COM name. Replacing it would destroy something hovi did not make,
    // so the command must fail and leave the content alone.
    writeFile(folder + "/COM8", "a file\n");
    CommandRun notALink = runCommand({ binPath("hovi"), "link", "8", device }, { "HOVI_PORT_DIR=" + folder });
    EXPECT_NE(notALink.exitCode, 0);
    EXPECT_EQ(readFile(folder + "/COM8"), "a file\n");
}

TEST_F(Cli, PortComesFromHoviPortOrADevicePath)
{
    LoggerSim sim;
    // On COM5 and not the default 6, so a run succeeds only if the port setting took effect.
    ASSERT_TRUE(sim.start(ports.path(), 5, SMALL_LOG));
    const std::string device = devicePath(ports.file("COM5"));
    ASSERT_FALSE(device.empty());
    struct PortCase {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    // The last case points HOVI_PORT at COM4, where nothing is. It succeeds only if -p is
    // preferred.
    const PortCase cases[] = {
        { "HOVI_PORT number", { "status", "--json" }, { "HOVI_PORT=5" } },
        { "HOVI_PORT path", { "status", "--json" }, { "HOVI_PORT=" + device } },
        { "-p path", { "status", "--json", "-p", device }, {} },
        { "-p link path", { "status", "--json", "-p", ports.file("COM5") }, {} },
        { "-p wins over HOVI_PORT", { "status", "--json", "-p", "5" }, { "HOVI_PORT=4" } },
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without its own environment runs with the empty HOVI_PORT of the fixture, which
        // counts as unset.
        CommandRun run = hovi(c.args, c.env);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json info = parsed(run.out);
        ASSERT_TRUE(info.is_object()) << run.out;
        EXPECT_EQ(info["points"], SMALL_POINTS);
    }
    // With neither, COM6 is meant: not there.
    CommandRun fallback = hovi({ "status" });
    EXPECT_EQ(fallback.exitCode, 3);
    EXPECT_TRUE(contains(fallback.err, "hovi link 6")) << fallback.err;
    CommandRun wrongEnv = hovi({ "status" }, { "HOVI_PORT=4" });
    EXPECT_EQ(wrongEnv.exitCode, 3);
    // Naming COM4 shows that the number came from the variable and not from the default.
    EXPECT_TRUE(contains(wrongEnv.err, "COM4")) << wrongEnv.err;
}

TEST_F(Cli, ProgressLineOnATerminalEndsClearedAndStaysOffAPipe)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, { "--tracks", "3", "--points-per-track", "200" }));
    TempDir onTerminal, onPipe;
    CommandRun shown = hovi({ "download", "-d", onTerminal.path() }, {}, ErrorsTo::TERMINAL);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    // Carriage return and the terminal's "erase to end of line": each update starts at the left
    // edge and wipes what the longer text before it may have left.
    EXPECT_TRUE(contains(shown.err, "\r\033[K")) << shown.err;
    EXPECT_TRUE(contains(shown.err, "/600 points")) << shown.err;
    EXPECT_TRUE(contains(shown.err, "600/600 points")) << "the line reaches the end: " << shown.err;
    EXPECT_TRUE(contains(shown.err, "%")) << shown.err;
    const std::string clear = "\r\033[K";
    // Guards the substr below, whose start would wrap around if the output were shorter than the
    // sequence.
    ASSERT_GE(shown.err.size(), clear.size());
    EXPECT_EQ(shown.err.substr(shown.err.size() - clear.size()), clear) << "ends cleared";
    EXPECT_EQ(shown.err.find('\n'), std::string::npos) << "updated in place, never a new line";
    EXPECT_FALSE(contains(shown.out, "points/")) << "stdout holds only the files and the summary";
    // The file, the summary, the archive's line, "New tracks:" and the three tracks.
    EXPECT_EQ(lines(shown.out).size(), 7u) << shown.out;

    CommandRun piped = hovi({ "download", "-d", onPipe.path() });
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    // Where stderr goes must affect only the progress line: both downloads leave the same file
    // names.
    EXPECT_EQ(listDir(onPipe.path()), listDir(onTerminal.path()));
}

} // namespace
