// hovi map end to end: the real hovi binary over an archive made with the
// library. Served (the address line, the page, the refusals, Ctrl-C's kin
// SIGTERM, the idle end) and written with -o (private, whole, drawn from the
// file with the reason tiles may be missing).

#include "tests/cli/command_run.h"
#include "tests/logger/archive_test_support.h"
#include "tests/map/browser_run.h"
#include "tests/map/map_test_content.h"
#include "tests/map/photo_fixtures.h"
#include "tests/map/raw_http.h"
#include "tests/map/tile_standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

// Runs the hovi binary against folders of its own: each test gets a new archive, configuration and
// tile cache, handed over through the environment, so the user's own files play no part.
class MapCommand : public ::testing::Test {
protected:
    TempDir data;    // XDG_DATA_HOME with the archive
    TempDir config;  // XDG_CONFIG_HOME with hovi.conf
    TempDir cache;   // XDG_CACHE_HOME: the tiles
    TempDir work;

    void SetUp() override
    {
        // The log goes to hovi/logs below the folder that env() names as XDG_DATA_HOME, where the
        // binary looks for it. A failed assertion here keeps the test body from running.
        std::vector<unsigned char> log = twoDayLog();
        LogArchive archive;
        ASSERT_EQ(archiveWholeLog(data.file("hovi/logs"), log,
                      logState(0, static_cast<std::int32_t>(log.size()), 2 * 1024 * 1024, MAP_TEST_DAY + 5 * 86400),
                      &archive),
            ARCHIVE_STATUS_OK);
    }

    // The tests create the hovi folder inside config before they call this. The setting then holds
    // for every later hovi run of the same test.
    void setTiles(const std::string& value) { writeFile(config.file("hovi/hovi.conf"), "map-tiles=" + value + "\n"); }

    // The time zone is fixed because the tests compare local days and times: 21:00 UTC on 10
    // December is 22:00 in Berlin.
    std::vector<std::string> env() const
    {
        return { "XDG_DATA_HOME=" + data.path(), "XDG_CONFIG_HOME=" + config.path(),
            "XDG_CACHE_HOME=" + cache.path(), "TZ=Europe/Berlin" };
    }

    // Waits for the command to end. It runs in the work folder, so a relative name such as x.html
    // lands there and goes away with it.
    CommandRun hovi(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv { binPath("hovi") };
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(argv, env(), work.path());
    }
};

TEST_F(MapCommand, WritesOnePrivatePageThatDrawsFromTheFile)
{
    REQUIRE_CHROMIUM();
    std::filesystem::create_directories(config.file("hovi"));
    TileStandIn standIn;
    setTiles(standIn.address());
    CommandRun run = hovi({ "map", "-o", work.file("map.html") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Map page written: " + work.file("map.html") + "\n");
    struct stat info {};
    ASSERT_EQ(stat(work.file("map.html").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // nobody else may do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    BrowserPage page = openInBrowser("file://" + work.file("map.html"));
    ASSERT_TRUE(page.ran) << page.log;
    EXPECT_EQ(page.root["data-drawn"], "yes");
    EXPECT_EQ(page.scriptErrors, std::vector<std::string> {});
    EXPECT_EQ(page.root["data-lines"], std::to_string(TWO_DAY_LINES));
    EXPECT_NE(page.dom.find("Map tiles may be missing: tile servers refuse requests from a page opened as a file."),
        std::string::npos);

    // Into a folder that is not there: said, exit 4, nothing left behind.
    CommandRun failed = hovi({ "map", "-o", work.file("none/map.html") });
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_NE(failed.err.find(work.file("none")), std::string::npos) << failed.err;
}

TEST_F(MapCommand, TakesTheTracksSinceADayOrOfGpxFilesAndRefusesBadChoices)
{
    // The GPX files hovi writes, read back: every track.
    CommandRun exported = hovi({ "export", "--per-track", "-d", work.file("gpx") });
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::vector<std::string> gpxArgs { "map", "-o", work.file("gpx.html"), "--gpx" };
    for (const std::string& name : listDir(work.file("gpx")))
        gpxArgs.push_back(work.file("gpx/" + name));
    // Four arguments stand before the files (map, -o, the page, --gpx), so this checks that the
    // export wrote exactly one file per track.
    ASSERT_EQ(gpxArgs.size(), 4u + TWO_DAY_TRACKS);
    CommandRun fromGpx = hovi(gpxArgs);
    ASSERT_EQ(fromGpx.exitCode, 0) << fromGpx.err;
    std::string gpxPage = readFile(work.file("gpx.html"));
    // Each track in the page's data has one "number" key, so counting the key counts the tracks.
    EXPECT_EQ(occurrences(gpxPage, "\"number\":"), TWO_DAY_TRACKS);
    // An end on a later day than the start carries its date; a time within the same day stands
    // alone, as "15:00:00" does below.
    EXPECT_NE(gpxPage.find("\"end\":\"2026-12-11 00:59:00\""), std::string::npos);

    // 2026-12-11 local: only the third track began then or later.
    CommandRun since = hovi({ "map", "--since", "2026-12-11", "-o", work.file("since.html") });
    ASSERT_EQ(since.exitCode, 0) << since.err;
    std::string page = readFile(work.file("since.html"));
    // The start decides, not the end: the second track runs until 00:59 on 11 December but began
    // at 22:00 the day before, so it is left out.
    EXPECT_EQ(occurrences(page, "\"number\":"), 1);
    EXPECT_NE(page.find("\"start\":\"15:00:00\""), std::string::npos);

    // Of the newest log, the tracks from a moment on: the second began at 21:00:00 UTC.
    CommandRun from = hovi({ "map", "--from", "2026-12-10T21:00:00Z", "-o", work.file("from.html") });
    ASSERT_EQ(from.exitCode, 0) << from.err;
    page = readFile(work.file("from.html"));
    // The limit itself is included: the second track begins exactly at the moment given and is
    // kept together with the third.
    EXPECT_EQ(occurrences(page, "\"number\":"), 2);
    EXPECT_EQ(page.find("\"start\":\"10:00:00\""), std::string::npos) << "the first track is left off";

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* told;
    };
    // Exit code 2 stands for a bad choice on the command line, 4 for a file that cannot be read.
    // The rows without -o must be refused before serving begins, since hovi would otherwise start
    // its server.
    const Case cases[] = {
        { { "map", "--since", "11.12.2026", "-o", "x.html" }, 2, "write it as YYYY-MM-DD" },
        { { "map", "--from", "2026-12-10", "-o", "x.html" }, 2, "write it as YYYY-MM-DDTHH:MM:SSZ" },
        { { "map", "--from", "2026-12-10T21:00:00Z", "--days", "3" }, 2, "--days" },
        { { "map", "no-such-log", "-o", "x.html" }, 2, "no-such-log" },
        { { "map", "--days", "0" }, 2, "--days" },
        { { "map", "--gpx", "/nonexistent/a.gpx", "-o", "x.html" }, 4, "cannot read /nonexistent/a.gpx" },
    };
    for (const Case& c : cases) {
        // Every row needs at least three arguments for this trace; { "map", "--days", "0" } has
        // just enough.
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        CommandRun run = hovi(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    }
    std::filesystem::create_directories(config.file("hovi"));
    // Comes after the other runs because the bad setting stays in hovi.conf and would reach them
    // too.
    setTiles("ftp://tiles.example/{z}/{x}/{y}");
    CommandRun badTiles = hovi({ "map", "-o", work.file("x.html") });
    EXPECT_EQ(badTiles.exitCode, 2);
    EXPECT_NE(badTiles.err.find("map-tiles=ftp://tiles.example/{z}/{x}/{y} is no tile server"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work.file("x.html")));
}

TEST_F(MapCommand, ServesUntilSigtermOrUntilThePageAsksNoMore)
{
    std::filesystem::create_directories(config.file("hovi"));
    setTiles("none");
    TempDir photos;
    ASSERT_TRUE(writeTestPhoto(photos.file("summit.jpg"), { true, 48.104, 11.503, true }));

    ChildProcess served;
    ASSERT_TRUE(served.start({ binPath("hovi"), "map", "--no-open", "--photos", photos.path() }, env(), work.path()));
    std::string line;
    // The port and the token are known only from this line, so nothing can be asked before it
    // arrives. The wait is limited to 20 seconds.
    ASSERT_TRUE(served.readLine(&line, 20000));
    std::smatch address;
    // The whole line has to match. The groups in address point into line, so line must stay
    // unchanged while they are read.
    ASSERT_TRUE(std::regex_match(line, address, std::regex("Map: http://127\\.0\\.0\\.1:([0-9]+)/([0-9a-f]{40})/")))
        << line;
    int port = std::stoi(address[1].str());
    std::string token = address[2].str();
    std::string host = "127.0.0.1:" + address[1].str();
    EXPECT_EQ(rawGet(port, "/" + token + "/", host).status, 200);
    EXPECT_EQ(rawGet(port, "/" + token + "/photo/0", host).body, readFile(photos.file("summit.jpg")));
    // The token is right here and only the Host header differs, which gives 403; the next request
    // has the right host with another token and gets 404.
    EXPECT_EQ(rawGet(port, "/" + token + "/", "hovi.example:" + address[1].str()).status, 403);
    EXPECT_EQ(rawGet(port, "/" + std::string(40, '0') + "/", host).status, 404);
    std::string why;
    // REQUIRE_CHROMIUM would leave the test at this point when there is no browser, and the checks
    // of SIGTERM and the idle end would be lost. Only the drawing is left out instead.
    if (!chromiumPath(&why).empty()) {
        BrowserPage page = openInBrowser("http://" + host + "/" + token + "/");
        EXPECT_EQ(page.root["data-photos"], "1") << page.log;
        EXPECT_EQ(page.scriptErrors, std::vector<std::string> {});
    } else if (std::getenv("CI")) {
        ADD_FAILURE() << why;  // CI has Chromium: the served page must be drawn there
    }
    served.signal(SIGTERM);
    // 143 is 128 + 15, the usual exit status for an end by SIGTERM; the idle end below gives 0.
    EXPECT_EQ(served.wait(10000), 143);

    // Left alone, it ends by itself.
    std::vector<std::string> idle = env();
    // Shortens the idle time to 300 ms for this run. The limit of 20 seconds given to runCommand
    // ends the command if it does not stop by itself.
    idle.push_back("HOVI_MAP_IDLE_MS=300");
    CommandRun run = runCommand({ binPath("hovi"), "map", "--no-open" }, idle, work.path(), ErrorsTo::PIPE, 20000);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("stopped serving it"), std::string::npos) << run.err;
}

} // namespace
