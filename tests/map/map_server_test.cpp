// The map server over real HTTP on 127.0.0.1: what it refuses (a wrong
// token, another Host, paths outside the map), the page, the named photos,
// and tiles through the tile cache from a stand-in tile server: fetched once,
// with hovi's User-Agent, at most two at a time, none when the server is down.

#include "hovi_version.h"
#include "map/map_server.h"
#include "map/tile_cache.h"
#include "map/tile_service.h"
#include "tests/map/raw_http.h"
#include "tests/map/tile_standin.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* PAGE = "<!DOCTYPE html><html><body>the map</body></html>";

// Members are destroyed in reverse order, so the server goes before the tile service it was given
// a pointer to, and both go before the folders they use. Keep this order when adding members.
class MapServerTest : public ::testing::Test {
protected:
    TempDir photos;
    TempDir cache;
    TileService tiles;
    MapServer server;

    // Starts the server with three photos, each a different case: 0 has file, preview and
    // position, 1 has a position but no file, 2 has file and preview but no position. An empty
    // tileAddress means a map without tiles. The ASSERT at the end leaves only this function, so a
    // test runs on after a failed start.
    void start(const std::string& tileAddress)
    {
        if (!tileAddress.empty())
            setUpTileService(&tiles, TileSource { tileAddress, false }, cache.path());
        writeFile(photos.file("a.jpg"), "JPEG bytes of a");
        MapServerSetup setup;
        setup.page = PAGE;
        MapPhoto a;
        a.name = "a.jpg";
        a.path = photos.file("a.jpg");
        a.hasPosition = true;
        a.thumbnail = "preview of a";
        // Its file is never written and its thumbnail stays empty, so both the photo and the
        // preview under this number have nothing to give.
        MapPhoto gone;
        gone.name = "gone.jpg";
        gone.path = photos.file("gone.jpg");
        // There, with a preview, but without a position: the page leaves it out.
        writeFile(photos.file("unplaced.jpg"), "JPEG bytes of unplaced");
        MapPhoto unplaced;
        unplaced.name = "unplaced.jpg";
        unplaced.path = photos.file("unplaced.jpg");
        unplaced.thumbnail = "preview of unplaced";
        gone.hasPosition = true;
        // The place in this list is the number in photo/N and preview/N; the tests count on this
        // order.
        setup.photos = { a, gone, unplaced };
        setup.tiles = tileAddress.empty() ? nullptr : &tiles;
        std::string error;
        ASSERT_TRUE(startMapServer(setup, &server, &error)) << error;
    }

    // Host must carry the port as well, so it can be built only after start() has run.
    std::string host() const { return "127.0.0.1:" + std::to_string(mapServerPort(server)); }
    // The slash after the token is part of it: path("") is the address of the page itself.
    std::string path(const std::string& rest) const { return "/" + mapServerToken(server) + "/" + rest; }
    RawAnswer get(const std::string& rest) { return rawGet(mapServerPort(server), path(rest), host()); }
};

TEST_F(MapServerTest, ServesThePageAndNamedPhotosAndRefusesTheRest)
{
    start("");
    std::string address = mapServerAddress(server);
    // The address handed out must be the very one the helpers build, or the requests below would
    // test something else.
    EXPECT_EQ(address, "http://" + host() + path(""));
    EXPECT_EQ(mapServerToken(server).size(), 40u);

    RawAnswer page = get("");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, PAGE);
    EXPECT_NE(page.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos) << page.head;
    EXPECT_NE(page.head.find("Referrer-Policy: no-referrer"), std::string::npos);
    EXPECT_EQ(get("photo/0").body, "JPEG bytes of a");
    EXPECT_EQ(get("preview/0").body, "preview of a");
    EXPECT_EQ(get("photo/1").status, 404);    // named, but no longer there
    EXPECT_EQ(get("preview/1").status, 404);  // no preview
    EXPECT_EQ(get("photo/2").status, 404);    // not on the page: no position
    EXPECT_EQ(get("preview/2").status, 404);
    EXPECT_EQ(get("tiles/1/0/0.png").status, 404);  // no tiles asked for

    struct Case {
        const char* legend;
        std::string target;
        std::string host;
        int status;
    };
    int port = mapServerPort(server);
    const Case refused[] = {
        { "no token", "/", host(), 404 },
        { "a wrong token", "/" + std::string(40, 'a') + "/", host(), 404 },
        { "another Host", path(""), "attacker.example:" + std::to_string(port), 403 },
        { "localhost", path(""), "localhost:" + std::to_string(port), 403 },
        { "no Host", path(""), "", 403 },
        { "up and out", path("../../../etc/passwd"), host(), 404 },
        { "encoded slashes", path("photo/..%2F..%2F..%2Fetc%2Fpasswd"), host(), 404 },
        { "encoded dots", path("%2e%2e/%2e%2e/etc/passwd"), host(), 404 },
        { "the token's slash encoded", "/" + mapServerToken(server) + "%2F", host(), 404 },
        { "a query", path("photo/0?x=1"), host(), 404 },
        { "a file beside the photo", path("photo/0/../../a.jpg"), host(), 404 },
        { "a photo not named", path("photo/3"), host(), 404 },
        { "another method", path(""), host(), 405 },
    };
    // Counted from here because the 404 answers above may already have raised the number.
    int before = mapRequestsRefused(server);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.legend);
        // The method hangs on the legend's text. Reword "another method" in the table without
        // changing it here and a GET goes out, which is answered with the page instead of 405.
        RawAnswer answer = rawGet(port, c.target, c.host, std::string(c.legend) == "another method" ? "POST" : "GET");
        EXPECT_EQ(answer.status, c.status);
        // A refusal must not carry any of the page or of a photo in its body, whatever its status.
        EXPECT_EQ(answer.body.find("the map"), std::string::npos);
        EXPECT_EQ(answer.body.find("JPEG"), std::string::npos);
    }
    // Each refused request counts exactly once, the 403 and 405 answers included.
    EXPECT_EQ(mapRequestsRefused(server) - before, static_cast<int>(std::size(refused)));
}

TEST_F(MapServerTest, FetchesATileOnceWithItsUserAgentAndKeepsIt)
{
    TileStandIn standIn;
    start(standIn.address());
    RawAnswer first = get("tiles/12/2176/1420.png");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, standInTile());
    EXPECT_NE(first.head.find("Content-Type: image/png"), std::string::npos);
    // A second view of the same area: from the cache, nothing fetched.
    EXPECT_EQ(get("tiles/12/2176/1420.png").body, standInTile());
    EXPECT_EQ(standIn.requests(), 1);
    EXPECT_EQ(standIn.paths(), std::vector<std::string> { "/12/2176/1420.png" });
    ASSERT_EQ(standIn.userAgents().size(), 1u);
    // rfind with position 0 looks only at the start, so this means "begins with hovi/, the version
    // and a space".
    EXPECT_EQ(standIn.userAgents()[0].rfind(std::string("hovi/") + HOVI_VERSION + " ", 0), 0u)
        << standIn.userAgents()[0];
    // Reads the cache as if it were almost seven days later. The minute taken off covers the time
    // between storing the tile and this call.
    CachedTile kept = readCachedTile(tileServerFolder(cache.path(), standIn.address()), 12, 2176, 1420,
        std::time(nullptr) + TILE_KEEP_SECONDS - 60);
    EXPECT_TRUE(kept.fresh);  // max-age=60 from the server, but kept seven days
}

TEST_F(MapServerTest, ATileTheServerRefusedIsNotAskedForAgain)
{
    TileStandIn standIn;
    standIn.refuseWith(403);
    start(standIn.address());
    EXPECT_EQ(get("tiles/12/2176/1420.png").status, 404);
    // The second 404 comes without a new request: the refusal is remembered, as the count of 1
    // shows.
    EXPECT_EQ(get("tiles/12/2176/1420.png").status, 404);
    EXPECT_EQ(standIn.requests(), 1);
    // Other tiles are still asked for.
    standIn.refuseWith(0);
    // Only x differs from the refused tile, so the refusal is held for that tile and not for the
    // whole server.
    EXPECT_EQ(get("tiles/12/2177/1420.png").status, 200);
    EXPECT_EQ(standIn.requests(), 2);
}

TEST_F(MapServerTest, DownloadsAtMostTwoTilesAtOnce)
{
    // Each answer takes 150 ms so that the six requests overlap. With instant answers they might
    // pass one after another and the limit would never be reached.
    TileStandIn standIn(150);
    start(standIn.address());
    std::vector<std::thread> browsers;
    // Sized before the threads start; each thread writes only its own element, so no lock is
    // needed.
    std::vector<int> statuses(6);
    for (int i = 0; i < 6; ++i)
        browsers.emplace_back([&, i] { statuses[i] = get("tiles/5/" + std::to_string(i) + "/7.png").status; });
    for (std::thread& browser : browsers)
        browser.join();
    EXPECT_EQ(statuses, std::vector<int>(6, 200));
    EXPECT_EQ(standIn.requests(), 6);
    // Exactly 2, not just at most 2: downloads do run side by side, yet a third has to wait. The
    // line below checks the service's own count against the same limit.
    EXPECT_EQ(standIn.mostAtOnce(), 2);
    EXPECT_LE(tiles.mostAtOnce.load(), 2);
}

TEST_F(MapServerTest, AHangingTileServerDoesNotHoldUpTheStop)
{
    // Answers after a minute; the fetches under way and those waiting for a
    // download slot all end with the stop.
    TileStandIn standIn(60000);
    start(standIn.address());
    std::vector<std::thread> browsers;
    for (int i = 0; i < 4; ++i)
        browsers.emplace_back([&, i] { get("tiles/5/" + std::to_string(i) + "/7.png"); });
    // Stop only once both download slots are taken. The other two of the four requests then have
    // no slot to fetch with.
    ASSERT_TRUE(waitUntil([&] { return standIn.requests() == 2; }, 5000));
    auto before = std::chrono::steady_clock::now();
    stopMapServer(&server);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // The threads use the fixture and the loop's captures by reference, so they must end before
    // the test returns.
    for (std::thread& browser : browsers)
        browser.join();
    EXPECT_LT(seconds, 10.0) << "the stop waited for the tile server";
    // Still 2: the requests that waited for a slot gave up without asking the tile server.
    EXPECT_EQ(standIn.requests(), 2);
}

TEST_F(MapServerTest, ATileServerThatIsDownGivesNoTileAndNoHarm)
{
    start(deadTileAddress());
    tiles.timeoutMs = 2000;
    EXPECT_EQ(get("tiles/3/1/1.png").status, 404);
    // The page must still come after a failed tile.
    EXPECT_EQ(get("").status, 200);
}

TEST_F(MapServerTest, StopsWhenAskedOrWhenThePageAsksNoMore)
{
    start("");
    auto began = std::chrono::steady_clock::now();
    // The callback never asks for the end, so only 300 ms without a request can finish this call.
    EXPECT_EQ(serveMap(&server, 300, [] { return false; }), MAP_END_IDLE);
    auto took = std::chrono::steady_clock::now() - began;
    // 50 ms less than the limit, to allow for coarse timing.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    // Status 0 is what rawGet gives when it gets no answer. serveMap has ended the serving itself,
    // as the test never calls stopMapServer.
    EXPECT_EQ(rawGet(mapServerPort(server), path(""), host()).status, 0);  // no longer served

    MapServer second;
    std::string error;
    ASSERT_TRUE(startMapServer(MapServerSetup { PAGE, {}, nullptr, 0 }, &second, &error)) << error;
    int calls = 0;
    // The callback says yes on its third call. The idle limit of a minute is far off, so the end
    // can only come from the callback, which must be asked repeatedly.
    EXPECT_EQ(serveMap(&second, 60000, [&] { return ++calls > 2; }), MAP_END_ASKED);
}

} // namespace
