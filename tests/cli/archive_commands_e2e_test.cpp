// hovi logs and hovi export end to end: the real hovi binary over archives
// made with the library, as a download keeps them, and over the archive of a
// download from logger-sim. The archive folder is $XDG_DATA_HOME/hovi/logs of
// a fresh folder in every test.

#include "logger/log_archive.h"
#include "output/gpx_files.h"
#include "tests/cli/command_run.h"
#include "tests/cli/folder_checks.h"
#include "tests/logger/archive_test_support.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace {

using json = nlohmann::json;

constexpr std::int32_t MEM_END = 2 * 1024 * 1024;
// The last download of the rolled log: 2020-03-20T00:00:00Z, the logger's
// clock then 1024 weeks early (its GPS week window had ended).
constexpr std::int64_t HOST_UTC = 1584662400;
constexpr std::int64_t ROLLED_DEVICE_CLOCK = HOST_UTC - GPS_WINDOW_SECONDS + 100;
constexpr int ROLLED_POINTS = 630;  // 3 tracks of 210: 10080 bytes, blocks of 4096, 4096, 1888

std::string isoUtc(std::int64_t utc)
{
    std::time_t seconds = static_cast<std::time_t>(utc);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

unsigned packedUtc(std::int64_t utc)
{
    std::time_t seconds = static_cast<std::time_t>(utc);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    return packLogTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
        parts.tm_sec);
}

// The true time of record i of the rolled log: a minute apart, from five days before the download.
std::int64_t trueTime(int i)
{
    return HOST_UTC - 5 * 86400 + 60 * i;
}

// Recorded after the window's end, so every date is 1024 weeks early and
// nothing in the log itself shows it: only the logger's clock tells.
std::vector<unsigned char> rolledLog()
{
    std::string log;
    for (int i = 0; i < ROLLED_POINTS; ++i) {
        unsigned flags = i % 210 == 0 ? LOG_FLAG_TRACK_START : (i % 7 == 3 ? LOG_FLAG_WAYPOINT : 0);
        log += logRecord(flags, packedUtc(trueTime(i) - GPS_WINDOW_SECONDS), 489388800 + 37 * i, -1234567 - 11 * i,
            i % 500);
    }
    return bytesOf(log);
}

// 10000 bytes of 2024 dates: 625 records in 3 tracks (208, 208, 209).
const std::vector<unsigned char> LOG_2024 =
    bytesOf(makeLog(3, 208) + logRecord(0, packLogTime(2024, 5, 3, 11, 0, 0), 1, 2, 3));


bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ArchiveCommands : public ::testing::Test {
protected:
    TempDir data;    // XDG_DATA_HOME
    TempDir config;  // XDG_CONFIG_HOME: no hovi.conf unless a test writes one
    TempDir work;    // the working folder

    std::string archives() const { return data.file("hovi/logs"); }

    CommandRun hovi(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { binPath("hovi") };
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv,
            { "XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(),
                "HOVI_PORT_DIR=" + work.file("no-ports"), "HOVI_PORT=" },
            work.path());
    }

    // The rolled log archived whole, as one download at HOST_UTC kept it.
    std::string archiveRolledLog()
    {
        std::vector<unsigned char> log = rolledLog();
        ArchiveLogState state = logState(8192, 8192 + static_cast<std::int32_t>(log.size()), MEM_END, HOST_UTC);
        state.deviceClock = ROLLED_DEVICE_CLOCK;
        LogArchive archive;
        EXPECT_EQ(archiveWholeLog(archives(), log, state, &archive), ARCHIVE_STATUS_OK);
        EXPECT_EQ(recordArchiveDownload(&archive, HOST_UTC + 10, { "20000822_000000L.gpx" }), ARCHIVE_STATUS_OK);
        return archive.name;
    }

    // LOG_2024 of a download that broke off after its first block, a later one.
    std::string archiveBrokenDownload()
    {
        ArchiveLogState state = logState(0, static_cast<std::int32_t>(LOG_2024.size()), MEM_END, 1714600000);
        state.hardware = "HW 2";
        state.software = "SW\x1b[2J";
        LogArchive archive;
        EXPECT_EQ(createLogArchive(archives(), state, logBlock(LOG_2024, 0), &archive), ARCHIVE_STATUS_OK);
        return archive.name;
    }
};

TEST_F(ArchiveCommands, LogsWithoutArchivesSaysSoAndSucceeds)
{
    struct Case {
        const char* name;
        bool folderMade;
    };
    for (const Case& c : { Case { "no archive folder", false }, Case { "an empty archive folder", true } }) {
        SCOPED_TRACE(c.name);
        if (c.folderMade) {
            ASSERT_TRUE(std::filesystem::create_directories(archives()));
        }

        CommandRun text = hovi({ "logs" });
        EXPECT_EQ(text.exitCode, 0) << text.err;
        EXPECT_TRUE(contains(text.out, "No archived logs in " + archives())) << text.out;
        EXPECT_EQ(text.err, "");

        CommandRun asJson = hovi({ "logs", "--json" });
        EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
        EXPECT_EQ(asJson.out, "[]\n");
    }
}

TEST_F(ArchiveCommands, LogsListsEveryArchiveNewestFirstWithItsFields)
{
    std::string rolled = archiveRolledLog();
    std::string broken = archiveBrokenDownload();
    ASSERT_NE(rolled, broken);

    CommandRun asJson = hovi({ "logs", "--json" });
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    json logs = json::parse(asJson.out, nullptr, false);
    ASSERT_TRUE(logs.is_array() && logs.size() == 2) << asJson.out;
    // The broken download is the later one, though its log's name sorts after.
    const json expectedBroken = {
        { "name", broken }, { "first_record_time", "2024-05-01T10:00:00Z" },
        { "last_record_time", "2024-05-02T10:00:47Z" }, { "points", 256 }, { "tracks", 2 }, { "bytes", 10000 },
        { "stored_bytes", 4096 }, { "complete", false }, { "blocks_stored", 1 }, { "blocks_missing", 2 },
        { "state", "ok" }, { "hardware", "HW 2" }, { "software", "SW\x1b[2J" }, { "log", "LOG1" },
        { "last_downloaded", "2024-05-01T21:46:40Z" },
    };
    const json expectedRolled = {
        { "name", rolled }, { "first_record_time", isoUtc(trueTime(0) - GPS_WINDOW_SECONDS) },
        { "last_record_time", isoUtc(trueTime(ROLLED_POINTS - 1) - GPS_WINDOW_SECONDS) },
        { "points", ROLLED_POINTS }, { "tracks", 3 }, { "bytes", ROLLED_POINTS * 16 },
        { "stored_bytes", ROLLED_POINTS * 16 }, { "complete", true }, { "blocks_stored", 3 },
        { "blocks_missing", 0 }, { "state", "ok" }, { "hardware", "HW1" }, { "software", "SW1" },
        { "log", "LOG1" }, { "last_downloaded", "2020-03-20T00:00:10Z" },
    };
    EXPECT_EQ(logs[0], expectedBroken);
    EXPECT_EQ(logs[1], expectedRolled);

    CommandRun text = hovi({ "logs" });
    ASSERT_EQ(text.exitCode, 0) << text.err;
    std::size_t brokenAt = text.out.find("\n" + broken + "\n");
    std::size_t rolledAt = text.out.find("\n" + rolled + "\n");
    ASSERT_NE(brokenAt, std::string::npos) << text.out;
    ASSERT_NE(rolledAt, std::string::npos) << text.out;
    EXPECT_LT(brokenAt, rolledAt) << "newest first:\n" << text.out;
    std::string brokenBlock = text.out.substr(brokenAt, rolledAt - brokenAt);
    std::string rolledBlock = text.out.substr(rolledAt);
    for (const std::string& line : { std::string("records:    2024-05-01T10:00:00Z to 2024-05-02T10:00:47Z"),
             std::string("points:     256 in 2 tracks, 10000 bytes"), std::string("blocks:     2 of 3 blocks missing"),
             std::string("versions:   HW 2 / SW?[2J / LOG1"), std::string("downloaded: 2024-05-01T21:46:40Z") })
        EXPECT_TRUE(contains(brokenBlock, line)) << line << " in\n" << brokenBlock;
    for (const std::string& line : { std::string("points:     630 in 3 tracks, 10080 bytes"),
             std::string("blocks:     complete"), std::string("downloaded: 2020-03-20T00:00:10Z") })
        EXPECT_TRUE(contains(rolledBlock, line)) << line << " in\n" << rolledBlock;
    EXPECT_FALSE(contains(text.out, "\x1b")) << "a logger's text never reaches the terminal raw";
}

struct ExportCase {
    const char* name;
    bool perTrack;
    const char* weekFix;
    WeekFixPolicy policy;          // what a download of that log state used
    long long recordsShifted;
};

const WeekFixPolicy AUTO_POLICY { WeekFixMode { WEEK_FIX_AUTO, 0 }, ROLLED_DEVICE_CLOCK, HOST_UTC };
const WeekFixPolicy OFF_POLICY { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, HOST_UTC };
const WeekFixPolicy WEEKS_POLICY { WeekFixMode { WEEK_FIX_WEEKS, 2048 }, std::nullopt, HOST_UTC };

// auto must take the logger's clock and the host clock kept with the log: by
// today's clock the logger would not count as rolled and nothing would move.
TEST_F(ArchiveCommands, ExportWritesTheFilesADownloadOfThatLogStateWrites)
{
    std::string name = archiveRolledLog();
    std::vector<unsigned char> log = rolledLog();
    const ExportCase cases[] = {
        { "one file, auto", false, "auto", AUTO_POLICY, ROLLED_POINTS },
        { "per track, auto", true, "auto", AUTO_POLICY, ROLLED_POINTS },
        { "one file, off", false, "off", OFF_POLICY, 0 },
        { "per track, off", true, "off", OFF_POLICY, 0 },
        { "one file, 2048 weeks", false, "2048", WEEKS_POLICY, ROLLED_POINTS },
        { "per track, 2048 weeks", true, "2048", WEEKS_POLICY, ROLLED_POINTS },
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out, expected;
        GpxFilesReport reference;
        ASSERT_EQ(writeGpxFiles(log.data(), static_cast<int>(log.size()), c.perTrack ? GPX_FILE_PER_TRACK : GPX_ONE_FILE,
                      expected.path(), c.policy, GPX_ALL_RECORDS, &reference),
            GPX_WRITTEN);
        ASSERT_EQ(reference.weekFix.recordsShifted, c.recordsShifted) << "the fixture shows the setting";

        std::vector<std::string> args { "export", "--json", "-d", out.path(), "--week-fix", c.weekFix };
        if (c.perTrack)
            args.push_back("--per-track");
        CommandRun run = hovi(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectSameFolders(out.path(), expected.path());

        json report = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out;
        EXPECT_EQ(report["result"], "ok");
        EXPECT_EQ(report["log"], name);
        EXPECT_EQ(report["points"], ROLLED_POINTS);
        EXPECT_EQ(report["tracks"], 3);
        std::vector<std::string> files = listDir(out.path());
        ASSERT_EQ(files.size(), c.perTrack ? 3u : 1u);
        json fileStates = json::object();
        for (const std::string& file : files)
            fileStates[out.file(file)] = "new";
        EXPECT_EQ(report["file_states"], fileStates);
        EXPECT_EQ(report["skipped"], json::object());
        EXPECT_EQ(report["week_fix"]["mode"], c.weekFix);
        EXPECT_EQ(report["week_fix"]["records_shifted"], c.recordsShifted);
    }
}

TEST_F(ArchiveCommands, ExportTakesTheNewestLogUnlessOneIsNamed)
{
    std::string rolled = archiveRolledLog();
    std::string broken = archiveBrokenDownload();

    CommandRun newest = hovi({ "export", "--json", "-d", "newest" });
    EXPECT_EQ(newest.exitCode, 0) << newest.err;
    EXPECT_EQ(json::parse(newest.out, nullptr, false).value("log", ""), broken) << newest.out;

    CommandRun named = hovi({ "export", rolled, "-d", "named" });
    ASSERT_EQ(named.exitCode, 0) << named.err;
    TempDir expected;
    std::vector<unsigned char> log = rolledLog();
    ASSERT_EQ(writeGpxFiles(log.data(), static_cast<int>(log.size()), GPX_ONE_FILE, expected.path(), AUTO_POLICY,
                  GPX_ALL_RECORDS, nullptr),
        GPX_WRITTEN);
    expectSameFolders(work.file("named"), expected.path());
    EXPECT_TRUE(contains(named.out, "Exported 630 points in 3 tracks of " + rolled + " into 1 file (1 new, 0 updated, "
                                    "0 unchanged)."))
        << named.out;
}

TEST_F(ArchiveCommands, AnUnknownLogIsAUsageErrorThatNamesTheLogs)
{
    std::string rolled = archiveRolledLog();
    std::string broken = archiveBrokenDownload();

    CommandRun run = hovi({ "export", "20991231_000000-00000000", "-d", "out" });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "20991231_000000-00000000")) << run.err;
    EXPECT_TRUE(contains(run.err, broken + " and " + rolled)) << "the names, newest first: " << run.err;
    EXPECT_TRUE(listDir(work.path()).empty()) << "no folder made for nothing";

    // With nothing archived there is nothing to name, and nothing to take by default.
    TempDir otherData;
    CommandRun none = runCommand({ binPath("hovi"), "export" },
        { "XDG_DATA_HOME=" + otherData.path(), "XDG_CONFIG_HOME=" + config.path() }, work.path());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(contains(none.err, "no archived log in " + otherData.file("hovi/logs"))) << none.err;
}

// Exporting again leaves the files as they stand; a file that is not an
// earlier copy of the points is never touched, and its points go beside it
// as a download's would.
TEST_F(ArchiveCommands, ExportIntoStandingFilesFollowsTheFileRules)
{
    archiveRolledLog();
    for (bool perTrack : { false, true }) {
        SCOPED_TRACE(perTrack ? "per track" : "one file");
        TempDir out;
        std::vector<std::string> args { "export", "--json", "-d", out.path() };
        if (perTrack)
            args.push_back("--per-track");
        ASSERT_EQ(hovi(args).exitCode, 0);
        std::vector<std::string> files = listDir(out.path());
        ASSERT_FALSE(files.empty());
        std::vector<FileStamp> before;
        for (const std::string& file : files)
            before.push_back(stampOf(out.file(file)));

        CommandRun again = hovi(args);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        json report = json::parse(again.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << again.out;
        EXPECT_EQ(report["result"], "ok");
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(report["file_states"].value(out.file(files[i]), ""), "unchanged") << files[i];
            expectUntouched(before[i], out.file(files[i]));
        }
        EXPECT_EQ(listDir(out.path()), files) << "no temporary file left";

        // The user's own file under the first name: its points go beside it.
        writeFile(out.file(files[0]), "<gpx>mine</gpx>\n");
        FileStamp mine = stampOf(out.file(files[0]));
        const std::string beside = out.file(files[0].substr(0, files[0].size() - 4) + "-2.gpx");
        CommandRun clash = hovi(args);
        EXPECT_EQ(clash.exitCode, 0) << clash.err;
        report = json::parse(clash.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << clash.out;
        EXPECT_EQ(report["result"], "ok");
        EXPECT_EQ(report["skipped"], json::object());
        EXPECT_EQ(report["name_taken"], (json { { out.file(files[0]), beside } }));
        EXPECT_EQ(report["file_states"].value(beside, ""), "new");
        expectUntouched(mine, out.file(files[0]));
        EXPECT_EQ(listDir(out.path()).size(), files.size() + 1);
    }
}

// A write that fails (a full card) removes the file and fails the export
// as it fails a download: exit 4, "file write", no file left behind.
TEST_F(ArchiveCommands, AFailedWriteLeavesNoFileAndExitsFour)
{
    archiveRolledLog();
    for (bool perTrack : { false, true }) {
        SCOPED_TRACE(perTrack ? "per track" : "one file");
        TempDir out;
        ChildProcess child;
        child.limitFileSize(8000);  // less than the first track's file
        std::vector<std::string> argv { binPath("hovi"), "export", "--json", "-d", out.path() };
        if (perTrack)
            argv.push_back("--per-track");
        ASSERT_TRUE(child.start(argv, { "XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path() },
            work.path()));
        child.closeInput();
        std::string line;
        ASSERT_TRUE(child.readLine(&line, 30000));
        EXPECT_EQ(child.wait(30000), 4);
        json report = json::parse(line, nullptr, false);
        ASSERT_TRUE(report.is_object()) << line;
        EXPECT_EQ(report["result"], "file write");
        EXPECT_EQ(report["files"], json::array());
        EXPECT_EQ(listDir(out.path()), std::vector<std::string> {}) << "neither a cut file nor a temporary one";
    }
}

// A flipped byte in the second block: only the first block holds, and the
// export writes what it holds, saying what is missing.
TEST_F(ArchiveCommands, ADamagedArchiveExportsWhatHoldsAndSaysWhatIsMissing)
{
    std::string name = archiveRolledLog();
    std::string bin = archives() + "/" + name + ".bin";
    std::string bytes = readFile(bin);
    bytes[4096 + 100] ^= 0x01;
    ASSERT_EQ(chmod(bin.c_str(), 0600), 0);
    writeFile(bin, bytes);

    CommandRun run = hovi({ "export", "--json", "-d", "out", "--week-fix", "off" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    json report = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["points"], 256);
    EXPECT_EQ(report["complete"], false);
    EXPECT_EQ(report["blocks_missing"], 2);
    EXPECT_TRUE(contains(run.err, "misses 2 of the log's 3 blocks")) << run.err;
    TempDir expected;
    std::vector<unsigned char> log = rolledLog();
    ASSERT_EQ(writeGpxFiles(log.data(), 4096, GPX_ONE_FILE, expected.path(), OFF_POLICY, GPX_ALL_RECORDS, nullptr),
        GPX_WRITTEN);
    expectSameFolders(work.file("out"), expected.path());

    CommandRun text = hovi({ "export", "-d", "text", "--week-fix", "off" });
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "the archive misses 2 of the log's 3 blocks")) << text.out;

    CommandRun listed = hovi({ "logs", "--json" });
    json logs = json::parse(listed.out, nullptr, false);
    ASSERT_TRUE(logs.is_array() && logs.size() == 1) << listed.out;
    EXPECT_EQ(logs[0]["state"], "damaged");
    EXPECT_EQ(logs[0]["blocks_missing"], 2);
    EXPECT_TRUE(contains(hovi({ "logs" }).out, "2 of 3 blocks missing (damaged blocks left out)"));
}

// Without -d the files go where a download's go: folder= of hovi.conf, which
// must exist (a card not mounted is no folder to create).
TEST_F(ArchiveCommands, ExportWritesIntoTheFolderOfTheSettingsFile)
{
    archiveRolledLog();
    std::filesystem::create_directories(config.file("hovi"));
    writeFile(config.file("hovi/hovi.conf"), "folder=" + work.file("card") + "\n");

    CommandRun missing = hovi({ "export" });
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_TRUE(contains(missing.err, work.file("card")) && contains(missing.err, "hovi.conf")) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(work.file("card")));

    ASSERT_TRUE(std::filesystem::create_directories(work.file("card")));
    CommandRun written = hovi({ "export" });
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(listDir(work.file("card")).size(), 1u);
    EXPECT_EQ(listDir(work.path()), std::vector<std::string> { "card" }) << "nothing in the working folder";
}

// The files of an export are those that hovi download wrote for the log it
// archived, against the simulated logger: a receiver past its week window
// whose whole log is dated 1024 weeks early, so that auto rests on the
// logger's clock kept with the log.
class ExportAfterDownload : public ArchiveCommands {
protected:
    TempDir ports;

    CommandRun hoviAt(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { binPath("hovi") };
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv,
            { "XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(), "HOVI_PORT_DIR=" + ports.path(),
                "HOVI_PORT=6" },
            work.path());
    }
};

TEST_F(ExportAfterDownload, ExportWritesWhatTheDownloadWroteInBothModesAndEveryWeekFix)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), 6,
        { "--rolled", "--log-start", "2026-06-22T08:00:00", "--tracks", "3", "--points-per-track", "120" }));
    struct Case {
        const char* name;
        bool perTrack;
        const char* weekFix;
        bool shifted;  // the fixture shows the setting
    };
    const Case cases[] = {
        { "one file, auto", false, "auto", true }, { "per track, auto", true, "auto", true },
        { "one file, off", false, "off", false }, { "per track, off", true, "off", false },
        { "one file, 1024 weeks", false, "1024", true }, { "per track, 1024 weeks", true, "1024", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir downloaded, exported;
        std::vector<std::string> mode { "--week-fix", c.weekFix };
        if (c.perTrack)
            mode.push_back("--per-track");
        std::vector<std::string> args { "download", "--json", "-d", downloaded.path() };
        args.insert(args.end(), mode.begin(), mode.end());
        CommandRun download = hoviAt(args);
        ASSERT_EQ(download.exitCode, 0) << download.err;
        json got = json::parse(download.out, nullptr, false);
        ASSERT_TRUE(got.is_object() && got.contains("archive")) << download.out;
        EXPECT_EQ(got["week_fix"]["records_shifted"].get<long long>() > 0, c.shifted) << download.out;

        args = { "export", "--json", "-d", exported.path() };
        args.insert(args.end(), mode.begin(), mode.end());
        CommandRun exportRun = hovi(args);  // no port at all
        ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
        json made = json::parse(exportRun.out, nullptr, false);
        ASSERT_TRUE(made.is_object()) << exportRun.out;
        EXPECT_EQ(made["log"], got["archive"]["log"]);
        EXPECT_EQ(made["points"], got["points"]);
        EXPECT_EQ(made["tracks"], got["tracks"]);
        EXPECT_EQ(made["week_fix"], got["week_fix"]);
        expectSameFolders(exported.path(), downloaded.path());
    }
}

// A 16 KiB ring: the first download takes 12,800 bytes from address 0; then
// the logger moved its readStart a block on and recorded up to 16,000. The
// 256 points of the first block are the archive's alone; the track they
// begin is cut at 08:00:56 on the logger.
TEST_F(ExportAfterDownload, ARingThatMovedOnLosesNoArchivedPoint)
{
    std::string full;
    const int hours[] = { 7, 8, 9, 10 }, counts[] = { 200, 200, 400, 200 };
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < counts[t]; ++i)
            full += logRecord(i == 0 ? LOG_FLAG_TRACK_START : 0, packLogTime(2012, 4, 1, hours[t], i / 60, i % 60),
                471234567 + t * 100000 + i * 90, -81234567 + i * 130, 400);
    ASSERT_EQ(full.size(), 16000u);
    writeFile(work.file("first.bin"), full.substr(0, 12800));
    writeFile(work.file("later.bin"), full.substr(4096));
    const std::vector<std::string> ring { "--mem-end", "16384" };
    const std::string out = work.file("out");

    LoggerSim sim;
    std::vector<std::string> first { "--log-file", work.file("first.bin"), "--read-start", "0" };
    first.insert(first.end(), ring.begin(), ring.end());
    ASSERT_TRUE(sim.start(ports.path(), 6, first));
    ASSERT_EQ(hoviAt({ "download", "--per-track", "--week-fix", "off", "-d", out }).exitCode, 0);
    sim.stop();
    std::vector<std::string> later { "--log-file", work.file("later.bin"), "--read-start", "4096", "--write-pos",
        "16000" };
    later.insert(later.end(), ring.begin(), ring.end());
    ASSERT_TRUE(sim.start(ports.path(), 6, later));
    CommandRun download = hoviAt({ "download", "--json", "--per-track", "--week-fix", "off", "-d", out });
    ASSERT_EQ(download.exitCode, 0) << download.err;
    json got = json::parse(download.out, nullptr, false);
    ASSERT_TRUE(got.is_object()) << download.out;
    EXPECT_EQ(got["points"], 744);
    EXPECT_EQ(got["tracks"], 3);
    EXPECT_EQ(got["archive"]["earlier_points"], 256);
    EXPECT_EQ(got["file_states"], (json { { out + "/20120401_070000T.gpx", "unchanged" },
                                      { out + "/20120401_080000T.gpx", "unchanged" },
                                      { out + "/20120401_090000T.gpx", "unchanged" },
                                      { out + "/20120401_100000T.gpx", "new" } }));
    ASSERT_EQ(got["new_tracks"].size(), 1u) << download.out;
    EXPECT_EQ(got["new_tracks"][0].value("start", ""), "2012-04-01T10:00:00Z");
    EXPECT_EQ(listDir(out).size(), 4u) << "no second file for the track the ring cut";

    CommandRun logs = hovi({ "logs", "--json" });
    ASSERT_EQ(logs.exitCode, 0) << logs.err;
    json listed = json::parse(logs.out, nullptr, false);
    ASSERT_TRUE(listed.is_array() && listed.size() == 1u) << logs.out;
    EXPECT_EQ(listed[0]["points"], 1000);
    EXPECT_EQ(listed[0]["tracks"], 4);
    EXPECT_EQ(listed[0]["first_record_time"], "2012-04-01T07:00:00Z");
    EXPECT_EQ(listed[0]["complete"], true);

    CommandRun exported = hovi({ "export", "--per-track", "--week-fix", "off", "-d", work.file("exported") });
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(contains(exported.out, "Exported 1000 points in 4 tracks")) << exported.out;
    expectSameFolders(work.file("exported"), out);

    // The week fix moves the earlier points with the logger's, and says so of all of them.
    CommandRun moved = hoviAt({ "download", "--per-track", "--week-fix", "1024", "-d", work.file("moved") });
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_TRUE(contains(moved.out, "Dates corrected for the GPS week rollover: 1000 of 1000 points moved."))
        << moved.out;
}

} // namespace
