// The map page in a real browser (headless Chromium): what it drew, as the
// page reports on its root element, and no script error in the console.
// Served through the map server with tiles from a stand-in tile server on
// 127.0.0.1 (nothing leaves the machine), and as a written file.

#include "map/map_photos.h"
#include "map/map_server.h"
#include "map/tile_service.h"
#include "output/map_page.h"
#include "tests/map/browser_run.h"
#include "tests/map/map_test_content.h"
#include "tests/map/photo_fixtures.h"
#include "tests/map/tile_standin.h"
#include "tests/support/test_support.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr const char* HOSTILE = "\"><img src=x onerror=alert(1)>.jpg";

class MapBrowser : public ::testing::Test {
protected:
    TimeZoneScope zone { "Europe/Berlin" };
    TempDir photos;
    TempDir cache;
    TileService tiles;
    MapServer server;

    MapContent twoDays()
    {
        std::vector<unsigned char> log = twoDayLog();
        MapContent content;
        content.title = "20261210_090000-1a2b3c4d";
        addRecordsToMap(log.data(), static_cast<int>(log.size() / 16), nullptr, &content);
        return content;
    }

    void addPhotos(MapContent* content)
    {
        EXPECT_TRUE(writeTestPhoto(photos.file("summit.jpg"), { true, 48.104, 11.503, true }));
        EXPECT_TRUE(writeTestPhoto(photos.file(HOSTILE), { true, 48.106, 11.535, true }));
        EXPECT_TRUE(writeTestPhoto(photos.file("no-gps.jpg"), { false, 0, 0, true }));
        std::vector<std::string> problems;
        content->photos = readMapPhotos({ photos.path() }, &problems);
        EXPECT_TRUE(problems.empty());
    }

    bool openStreetMap = false;  // the page takes the stand-in for OpenStreetMap's servers

    MapPageOptions pageOptions(MapPageKind kind, const std::string& tileAddress)
    {
        MapPageOptions options;
        std::string error;
        EXPECT_TRUE(readLeaflet(LEAFLET_FOLDER, &options, &error)) << error;
        options.kind = kind;
        options.tileServer = tileAddress;
        options.openStreetMap = openStreetMap;
        return options;
    }

    // Serves content; the address of its page.
    std::string serve(const MapContent& content, const std::string& tileAddress)
    {
        if (!tileAddress.empty())
            setUpTileService(&tiles, TileSource { tileAddress, false }, cache.path());
        MapServerSetup setup;
        setup.page = mapPageText(content, pageOptions(MAP_PAGE_SERVED, tileAddress));
        setup.photos = content.photos;
        setup.tiles = tileAddress.empty() ? nullptr : &tiles;
        std::string error;
        EXPECT_TRUE(startMapServer(setup, &server, &error)) << error;
        return mapServerAddress(server);
    }
};

int number(const BrowserPage& page, const std::string& attribute)
{
    auto found = page.root.find(attribute);
    return found == page.root.end() ? -1 : std::atoi(found->second.c_str());
}

void expectDrawn(const BrowserPage& page)
{
    ASSERT_TRUE(page.ran) << page.log;
    EXPECT_EQ(page.root.count("data-drawn"), 1u) << page.dom.substr(0, 400) << page.log;
    EXPECT_EQ(page.scriptErrors, std::vector<std::string> {});
}

TEST_F(MapBrowser, DrawsTracksPerDayMarkedPlacesAndPhotosWithTilesThroughHovi)
{
    REQUIRE_CHROMIUM();
    TileStandIn standIn;
    MapContent content = twoDays();
    addPhotos(&content);
    std::string address = serve(content, standIn.address());

    BrowserPage page = openInBrowser(address);
    expectDrawn(page);
    EXPECT_EQ(number(page, "data-lines"), TWO_DAY_LINES);
    EXPECT_EQ(number(page, "data-colours"), 2);  // one per local day
    EXPECT_EQ(number(page, "data-tracks"), TWO_DAY_TRACKS);
    EXPECT_EQ(number(page, "data-waypoints"), TWO_DAY_MARKED);
    EXPECT_EQ(number(page, "data-markers"), 2 * TWO_DAY_TRACKS + TWO_DAY_MARKED);
    EXPECT_EQ(number(page, "data-photos"), 2);  // no-gps.jpg has no position
    EXPECT_NE(page.dom.find("1 photo carries no position"), std::string::npos);
    // The track list with the figures; the end of the track across midnight names its day.
    EXPECT_NE(page.dom.find("Track 2  2026-12-10  22:00:00 to 2026-12-11 00:59:00"), std::string::npos);
    // The hostile name is a name, nothing more: no element made of it, no alert (which would hang the browser).
    EXPECT_NE(page.dom.find("title=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.jpg\""), std::string::npos);
    EXPECT_EQ(page.dom.find("<img src=\"x\""), std::string::npos);
    EXPECT_EQ(page.dom.find("onerror=\""), std::string::npos);

    // Tiles came through hovi, which named itself.
    int fetched = standIn.requests();
    EXPECT_GT(fetched, 0);
    for (const std::string& agent : standIn.userAgents())
        EXPECT_EQ(agent.rfind("hovi/", 0), 0u) << agent;
    EXPECT_LE(standIn.mostAtOnce(), TILE_MAX_DOWNLOADS);

    // A second view of the same area fetches nothing.
    expectDrawn(openInBrowser(address));
    EXPECT_EQ(standIn.requests(), fetched);
}

TEST_F(MapBrowser, OpenStreetMapsTilesCarryTheAttributionTheirPolicyAsks)
{
    REQUIRE_CHROMIUM();
    TileStandIn standIn;
    openStreetMap = true;
    BrowserPage page = openInBrowser(serve(twoDays(), standIn.address()));
    expectDrawn(page);
    EXPECT_NE(page.dom.find("<a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors"),
        std::string::npos) << page.dom.substr(0, 2000);
}

TEST_F(MapBrowser, DrawsLinesAndProfilesWhenTheTileServerIsDownOrNoneIsSet)
{
    REQUIRE_CHROMIUM();
    struct Case {
        const char* legend;
        std::string tiles;
        const char* tilesSeen;
    };
    for (const Case& c : { Case { "tile server down", deadTileAddress(), "on" }, Case { "map-tiles=none", "", "none" } }) {
        SCOPED_TRACE(c.legend);
        MapServer previous;
        std::swap(previous.state, server.state);
        // A click on a track (asked by the address here) shows its profile.
        BrowserPage page = openInBrowser(serve(twoDays(), c.tiles) + "#track=2");
        expectDrawn(page);
        EXPECT_EQ(number(page, "data-lines"), TWO_DAY_LINES);
        EXPECT_EQ(page.root["data-tiles"], c.tilesSeen);
        EXPECT_EQ(page.root["data-profile"], "2");
        EXPECT_NE(page.dom.find("Track 2: elevation"), std::string::npos);
    }
}

TEST_F(MapBrowser, SaysSoWhenTheLogHoldsNoPoints)
{
    REQUIRE_CHROMIUM();
    MapContent empty;
    empty.title = "20261210_000000-00000000";
    BrowserPage page = openInBrowser(serve(empty, ""));
    expectDrawn(page);
    EXPECT_EQ(page.root["data-empty"], "yes");
    EXPECT_EQ(number(page, "data-lines"), 0);
    EXPECT_NE(page.dom.find("No points to show: 20261210_000000-00000000 holds no track points."), std::string::npos);
}

TEST_F(MapBrowser, AFullMemoryStaysSmallAndIsDrawn)
{
    REQUIRE_CHROMIUM();
    std::vector<unsigned char> log = fullMemoryLog();
    MapContent content;
    content.title = "full";
    addRecordsToMap(log.data(), FULL_MEMORY_POINTS, nullptr, &content);
    std::string page = mapPageText(content, pageOptions(MAP_PAGE_FILE, ""));
    EXPECT_LE(page.size(), 4u * 1024 * 1024);
    TempDir dir;
    writeFile(dir.file("full.html"), page);
    BrowserPage drawn = openInBrowser("file://" + dir.file("full.html"), 20000);
    expectDrawn(drawn);
    EXPECT_EQ(number(drawn, "data-tracks"), 16);
    // The figure for the notes; speed is measured in bench_map_page, not here.
    std::printf("full memory: page %zu bytes, drawn in %s ms (virtual time)\n", page.size(),
        drawn.root["data-draw-ms"].c_str());
}

} // namespace

namespace {

// Not a test: the picture for the README (scripts/map-screenshot.sh runs it
// with --gtest_also_run_disabled_tests and HOVI_MAP_SCREENSHOT=FILE).
TEST_F(MapBrowser, DISABLED_ScreenshotForTheReadme)
{
    REQUIRE_CHROMIUM();
    const char* file = std::getenv("HOVI_MAP_SCREENSHOT");
    ASSERT_NE(file, nullptr) << "HOVI_MAP_SCREENSHOT names the picture to write";
    MapContent content = twoDays();
    addPhotos(&content);
    std::string address = serve(content, "");
    EXPECT_TRUE(screenshotInBrowser(address + "#track=2", file, 1100, 650));
}

} // namespace
