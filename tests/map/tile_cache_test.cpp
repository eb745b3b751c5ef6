// The tile cache: how long a tile is kept (at least seven days, longer when
// the server allows), which tile server's folder it is in, and a tile read
// back fresh, stale or not at all.

#include "map/tile_cache.h"
#include "map/tile_source.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A fixed clock, handed to the cache functions, so that no result depends on when the test runs.
constexpr std::int64_t NOW = 1800000000;
constexpr std::int64_t DAY = 86400;

TEST(TileCache, KeepsATileAtLeastSevenDaysAndLongerWhenAllowed)
{
    struct Case {
        const char* legend;
        std::int64_t maxAge, expires, until;
    };
    // -1 stands for a missing header. maxAge is a length of time, expires a moment: 30 * DAY gives
    // NOW + 30 * DAY, while NOW + 20 * DAY is taken as it is. Anything that ends before seven days
    // is raised to seven, so 3600 gives NOW + 7 * DAY.
    const Case cases[] = {
        { "no headers", -1, -1, NOW + 7 * DAY },
        { "max-age shorter", 3600, -1, NOW + 7 * DAY },
        { "max-age no-cache", 0, -1, NOW + 7 * DAY },
        { "max-age longer", 30 * DAY, -1, NOW + 30 * DAY },
        { "Expires longer", -1, NOW + 20 * DAY, NOW + 20 * DAY },
        { "Expires past", -1, NOW - DAY, NOW + 7 * DAY },
        { "max-age wins over Expires", 10 * DAY, NOW + 20 * DAY, NOW + 10 * DAY },
        { "absurd max-age cut to ten years", 1LL << 40, -1, NOW + 3650 * DAY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(tileExpiry(NOW, c.maxAge, c.expires), c.until);
    }
    EXPECT_EQ(cacheControlMaxAge("public, max-age=604800"), 604800);
    // Case and place in the header do not matter, but the name must match whole: s-maxage is
    // another directive. No number gives -1, the same as no max-age.
    EXPECT_EQ(cacheControlMaxAge("MAX-AGE=60,public"), 60);
    EXPECT_EQ(cacheControlMaxAge("s-maxage=60"), -1);
    EXPECT_EQ(cacheControlMaxAge("max-age="), -1);
    EXPECT_EQ(cacheControlMaxAge("no-store"), -1);
}

TEST(TileCache, ReadsBackWhatItStoredFreshThenStale)
{
    TempDir cache;
    std::string folder = tileServerFolder(cache.path(), OPENSTREETMAP_TILES);
    // The folder depends on the server's address, so tiles of two servers never mix.
    EXPECT_NE(folder, tileServerFolder(cache.path(), "https://other.example/{z}/{x}/{y}.png"));
    EXPECT_FALSE(readCachedTile(folder, 3, 4, 2, NOW).found);

    // The length of 13 is needed for the zero byte after the first eight; without it the string
    // would end there and the test would miss a store that cuts at zeros.
    std::string png("\x89PNG\r\n\x1a\n\0rest", 13);
    ASSERT_TRUE(storeCachedTile(folder, 3, 4, 2, png, NOW + 7 * DAY));
    // The last second in which the tile is fresh. At the expiry itself, below, it is already
    // stale.
    CachedTile fresh = readCachedTile(folder, 3, 4, 2, NOW + 7 * DAY - 1);
    EXPECT_TRUE(fresh.found);
    EXPECT_TRUE(fresh.fresh);
    EXPECT_EQ(fresh.bytes, png);
    CachedTile stale = readCachedTile(folder, 3, 4, 2, NOW + 7 * DAY);
    EXPECT_TRUE(stale.found);
    EXPECT_FALSE(stale.fresh);
    // A stale tile still comes with its bytes, so a caller can tell it from one that is not there.
    EXPECT_EQ(stale.bytes, png);
    // Only y differs from the stored tile.
    EXPECT_FALSE(readCachedTile(folder, 3, 4, 3, NOW).found);

    // Private: the tiles tell which areas were looked at.
    struct stat info {};
    // Fixes the layout on disk, folder/z/x/y.tile, which the garbage file below relies on too.
    ASSERT_EQ(stat((folder + "/3/4/2.tile").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A file that is not one of ours is no tile.
    writeFile(folder + "/3/4/5.tile", "garbage");
    EXPECT_FALSE(readCachedTile(folder, 3, 4, 5, NOW).found);
}

TEST(TileSource, TakesOpenStreetMapNoneOrAWebAddressWithItsPlaces)
{
    struct Case {
        const char* value;
        bool good;
        const char* address;
        bool openStreetMap;
    };
    // An empty setting means OpenStreetMap, while "none" is also good but leaves the address
    // empty. Any other value needs http or https, all three places and no space; the last three
    // cases each break one of these.
    const Case cases[] = {
        { "", true, OPENSTREETMAP_TILES, true },
        { "none", true, "", false },
        { "https://tiles.example/{z}/{x}/{y}.png", true, "https://tiles.example/{z}/{x}/{y}.png", false },
        { "http://127.0.0.1:8080/{z}/{x}/{y}", true, "http://127.0.0.1:8080/{z}/{x}/{y}", false },
        { "file:///etc/{z}/{x}/{y}", false, "", false },
        { "https://tiles.example/{z}/{x}.png", false, "", false },
        { "https://tiles.example/{z}/{x}/{y}.png x", false, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TileSource source;
        std::string problem;
        EXPECT_EQ(tileSourceOf(c.value, &source, &problem), c.good);
        // A problem is told exactly when the value is refused.
        EXPECT_EQ(problem.empty(), c.good) << problem;
        if (c.good) {
            EXPECT_EQ(source.address, c.address);
            EXPECT_EQ(source.openStreetMap, c.openStreetMap);
        }
    }
    TileSource source;
    std::string problem;
    ASSERT_TRUE(tileSourceOf("https://t.example/{z}/{x}/{y}.png?z={z}", &source, &problem));
    // Every {z} is filled in, also the second one in the query.
    EXPECT_EQ(tileAddress(source, 12, 2176, 1420), "https://t.example/12/2176/1420.png?z=12");
}

} // namespace
