// Tracks as people use them, end to end: the real hovi binary against
// logger-sim serving a log of three days. Marked points as waypoints from
// download and export, a file per local day in time zones east and west of
// UTC (a grown log updates its day), and what each track was (hovi logs
// --tracks, the new tracks of a download).

#include "tests/cli/command_run.h"
#include "tests/cli/download_report.h"
#include "tests/cli/folder_checks.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/gpx_waypoints.h"
#include "tests/support/log_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

namespace {

using json = nlohmann::json;

constexpr int COM = 6;
// 2026-03-10T00:00:00Z
constexpr std::int64_t MARCH_10 = 1773100800;

// A track of count points ten seconds apart from utc, walking north-east at
// about 1.4 m/s; every markEvery-th point from the second is marked (0: none).
std::string track(std::int64_t utc, int count, int markEvery, int place)
{
    std::string records;
    for (int i = 0; i < count; ++i) {
        unsigned flags = i == 0 ? LOG_FLAG_TRACK_START : 0;
        if (markEvery > 0 && i % markEvery == 1)
            flags |= LOG_FLAG_WAYPOINT;
        records += logRecord(flags, packedLogTimeAt(utc + 10 * i), 471234567 + place * 100000 + i * 900,
            -81234567 + i * 1300, 400 + i);
    }
    return records;
}

// Three days; track 2 runs 23:50 to 00:20 in UTC+3, track 3 in UTC-5.
const std::string THREE_DAYS = track(MARCH_10 + 12 * 3600, 40, 9, 1)
    + track(MARCH_10 + 20 * 3600 + 50 * 60, 180, 0, 2) + track(MARCH_10 + 86400 + 4 * 3600 + 50 * 60, 180, 50, 3)
    + track(MARCH_10 + 86400 + 22 * 3600 + 50 * 60, 60, 0, 4);
// The same log grown by a marked track on the last local day in both zones
// (23:30 UTC: 02:30 in UTC+3, 18:30 in UTC-5).
const std::string GROWN = THREE_DAYS + track(MARCH_10 + 86400 + 23 * 3600 + 30 * 60, 30, 7, 5);

class TrackFiles : public ::testing::Test {
protected:
    TempDir ports, work, data, config;
    LoggerSim sim;
    std::string dataHome = data.file("xdg");  // XDG_DATA_HOME: the log archive

    bool serve(const std::string& log)
    {
        sim.stop();
        writeFile(data.file("log.bin"), log);
        return sim.start(ports.path(), COM, { "--log-file", data.file("log.bin") });
    }
    CommandRun hovi(std::vector<std::string> args, const std::string& zone = "UTC0")
    {
        args.insert(args.begin(), binPath("hovi"));
        return runCommand(args,
            { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "XDG_DATA_HOME=" + dataHome,
                "XDG_CONFIG_HOME=" + config.path(), "TZ=" + zone },
            work.path());
    }
};

TEST_F(TrackFiles, MarkedPointsAreWaypointsFromDownloadAndExportInBothModes)
{
    ASSERT_TRUE(serve(THREE_DAYS));
    std::vector<std::vector<LogPoint>> tracks = splitTracks(wholeRecords(THREE_DAYS));
    ASSERT_EQ(tracks.size(), 4u);
    for (bool perTrack : { false, true }) {
        SCOPED_TRACE(perTrack ? "per track" : "one file");
        std::string downloaded = data.file(perTrack ? "dl-t" : "dl-l");
        std::vector<std::string> args { "download", "--json", "--week-fix", "off", "--waypoints", "-d", downloaded };
        if (perTrack)
            args.push_back("--per-track");
        CommandRun run = hovi(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> files = listDir(downloaded);
        ASSERT_EQ(files.size(), perTrack ? 4u : 1u);
        for (std::size_t f = 0; f < files.size(); ++f) {
            std::vector<LogPoint> points;
            for (std::size_t t = 0; t < tracks.size(); ++t)
                if (!perTrack || t == f)
                    points.insert(points.end(), tracks[t].begin(), tracks[t].end());
            std::string text = readFile(downloaded + "/" + files[f]);
            EXPECT_EQ(waypointsIn(text), markedPointsAsWaypoints(points)) << files[f];
            expectValidGpx(downloaded + "/" + files[f]);
        }

        // The export of the archived log writes the same files.
        std::string exported = data.file(perTrack ? "ex-t" : "ex-l");
        std::vector<std::string> again { "export", "--week-fix", "off", "--waypoints", "-d", exported };
        if (perTrack)
            again.push_back("--per-track");
        CommandRun exportRun = hovi(again);
        ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
        expectSameFolders(downloaded, exported);
    }

    // waypoints=on in hovi.conf does what --waypoints does; without either, no waypoint.
    std::string plain = data.file("plain");
    ASSERT_EQ(hovi({ "export", "--week-fix", "off", "-d", plain }).exitCode, 0);
    EXPECT_TRUE(waypointsIn(readFile(plain + "/" + listDir(plain).at(0))).empty());
    std::filesystem::create_directories(config.file("hovi"));
    writeFile(config.file("hovi/hovi.conf"), "waypoints = on\n");
    std::string fromSettings = data.file("settings");
    ASSERT_EQ(hovi({ "export", "--week-fix", "off", "-d", fromSettings }).exitCode, 0);
    expectSameFolders(fromSettings, data.file("dl-l"));
}

TEST_F(TrackFiles, AFilePerLocalDayEastAndWestOfUtcGrowsAndExportsAlike)
{
    const struct {
        const char* zone;
        std::vector<std::string> first;  // the day files of THREE_DAYS
        std::vector<std::string> grownStates;
    } cases[] = {
        { "EAST-03", { "20260310_120000D.gpx", "20260311_045000D.gpx", "20260311_225000D.gpx" },
            { "unchanged", "unchanged", "updated" } },
        { "WEST+05", { "20260310_120000D.gpx", "20260311_225000D.gpx" }, { "unchanged", "updated" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // An archive of its own: the other zone's holds the grown log already.
        dataHome = data.file(std::string("xdg-") + c.zone);
        std::string folder = data.file(std::string("days-") + c.zone);
        ASSERT_TRUE(serve(THREE_DAYS));
        CommandRun first = hovi({ "download", "--json", "--week-fix", "off", "--per-day", "--waypoints", "-d",
                                    folder },
            c.zone);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(listDir(folder), c.first);
        EXPECT_EQ(fileStates(reportOf(first)), std::vector<std::string>(c.first.size(), "new"));
        for (const std::string& name : c.first)
            expectValidGpx(folder + "/" + name);

        ASSERT_TRUE(serve(GROWN));
        CommandRun grown = hovi({ "download", "--json", "--week-fix", "off", "--per-day", "--waypoints", "-d",
                                     folder },
            c.zone);
        ASSERT_EQ(grown.exitCode, 0) << grown.err;
        EXPECT_EQ(fileStates(reportOf(grown)), c.grownStates);
        EXPECT_EQ(listDir(folder), c.first) << "the new track joins its day's file";
        json newTracks = reportOf(grown)["new_tracks"];
        ASSERT_EQ(newTracks.size(), 1u);
        EXPECT_EQ(newTracks[0].value("name", ""), "Track 005");

        std::string exported = data.file(std::string("export-") + c.zone);
        CommandRun exportRun = hovi({ "export", "--week-fix", "off", "--per-day", "--waypoints", "-d", exported },
            c.zone);
        ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
        expectSameFolders(folder, exported);
    }
}

TEST_F(TrackFiles, LogsTracksTellsWhatEachTrackWasAndDownloadNamesTheNewOnes)
{
    ASSERT_TRUE(serve(THREE_DAYS));
    CommandRun download = hovi({ "download", "--week-fix", "off", "-d", data.file("dl") }, "EAST-03");
    ASSERT_EQ(download.exitCode, 0) << download.err;
    EXPECT_NE(download.out.find("New tracks:\n  Track 001  2026-03-10 15:00:00 to 15:06:30  0:06:30  40 points"),
        std::string::npos)
        << download.out;
    EXPECT_NE(download.out.find("  Track 002  2026-03-10 23:50:00 to 2026-03-11 00:19:50  0:29:50  180 points"),
        std::string::npos)
        << download.out;

    CommandRun lines = hovi({ "logs", "--tracks" }, "EAST-03");
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    std::smatch name;
    ASSERT_TRUE(std::regex_search(lines.out, name, std::regex("^(\\S+): 4 tracks\n")));
    EXPECT_NE(lines.out.find("Track 004  2026-03-12 01:50:00 to 01:59:50  0:09:50  60 points"), std::string::npos)
        << lines.out;

    CommandRun named = hovi({ "logs", "--tracks", "--json", name[1] }, "WEST+05");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    json tracks = json::parse(named.out, nullptr, false);
    ASSERT_TRUE(tracks.is_array());
    ASSERT_EQ(tracks.size(), 4u);
    const json& second = tracks[1];
    EXPECT_EQ(second.value("start", ""), "2026-03-10T20:50:00Z");
    EXPECT_EQ(second.value("end", ""), "2026-03-10T21:19:50Z");
    EXPECT_EQ(second.value("start_local", ""), "2026-03-10T15:50:00-05:00");
    EXPECT_EQ(second.value("points", 0), 180);
    EXPECT_EQ(second.value("duration_s", 0), 1790);
    EXPECT_EQ(tracks[2].value("marked", 0), 4);
    // 179 hops of 900 and 1300 units of 1e-7 degree at 47.1 degrees north, ten seconds each.
    EXPECT_NEAR(second.value("distance_m", 0.0), 2511.05, 0.1);
    // Figures carry the places they mean, never a binary fraction's tail.
    const std::pair<const char*, std::size_t> places[] = { { "distance_m", 2 }, { "max_speed_kmh", 1 } };
    for (const json& each : tracks)
        for (const auto& [key, most] : places) {
            std::string text = each[key].dump();
            std::size_t point = text.find('.');
            EXPECT_TRUE(point == std::string::npos || text.size() - point - 1 <= most) << key << " " << text;
        }
    EXPECT_NEAR(second.value("max_speed_kmh", 0.0), 5.1, 1e-6);  // 5.05 to a tenth
    EXPECT_DOUBLE_EQ(second["bbox"].value("south", 0.0), 47.1434567);
    EXPECT_NEAR(second["bbox"].value("east", 0.0), -8.1001867, 1e-9);

    CommandRun unknown = hovi({ "logs", "--tracks", "nosuchlog" });
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find(name[1].str()), std::string::npos) << unknown.err;
}

} // namespace
