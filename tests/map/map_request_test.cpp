// Which requests the map server answers: the token, the Host and the few
// names of the map; everything else is refused, however it is spelled.

#include "map/map_request.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef01234567";
constexpr int PORT = 41234;
constexpr const char* HOST = "127.0.0.1:41234";

TEST(MapRequest, AnswersOnlyThePageTilesAndNamedPhotos)
{
    struct Case {
        std::string target;
        const char* host;
        MapRequestKind kind;
    };
    const std::string t = std::string("/") + TOKEN;
    const Case cases[] = {
        // legend: what is asked                                   Host          answer
        { t + "/", HOST, MAP_PAGE },
        { t + "/tiles/0/0/0.png", HOST, MAP_TILE },
        { t + "/tiles/19/524287/524287.png", HOST, MAP_TILE },
        { t + "/photo/0", HOST, MAP_PHOTO },
        { t + "/preview/1", HOST, MAP_PREVIEW },
        // another Host: a rebound name, localhost, another port, none
        { t + "/", "evil.example:41234", MAP_REFUSED_HOST },
        { t + "/", "localhost:41234", MAP_REFUSED_HOST },
        { t + "/", "127.0.0.1:41235", MAP_REFUSED_HOST },
        { t + "/", "127.0.0.1", MAP_REFUSED_HOST },
        { t + "/", "", MAP_REFUSED_HOST },
        // no token, a wrong or shortened one, the token without its slash
        { "/", HOST, MAP_NOT_FOUND },
        { "/0123456789abcdef0123456789abcdef01234566/", HOST, MAP_NOT_FOUND },
        { "/0123456789abcdef0123456789abcdef0123456/", HOST, MAP_NOT_FOUND },
        { t, HOST, MAP_NOT_FOUND },
        // paths outside the map, encoded or not
        { t + "/../../etc/passwd", HOST, MAP_NOT_FOUND },
        { t + "/tiles/../../etc/passwd", HOST, MAP_NOT_FOUND },
        { t + "/photo/..%2F..%2Fetc%2Fpasswd", HOST, MAP_NOT_FOUND },
        { t + "%2F", HOST, MAP_NOT_FOUND },
        { t + "/photo/%30", HOST, MAP_NOT_FOUND },
        { t + "/leaflet.js", HOST, MAP_NOT_FOUND },
        { t + "/photo/2", HOST, MAP_NOT_FOUND },   // only two photos
        { t + "/photo/-1", HOST, MAP_NOT_FOUND },
        { t + "/photo/0?x=1", HOST, MAP_NOT_FOUND },
        { t + "/photo//etc/passwd", HOST, MAP_NOT_FOUND },
        // tiles that no map has
        { t + "/tiles/20/0/0.png", HOST, MAP_NOT_FOUND },
        { t + "/tiles/1/2/0.png", HOST, MAP_NOT_FOUND },
        { t + "/tiles/1/0/0.jpg", HOST, MAP_NOT_FOUND },
        { t + "/tiles/1/0.png", HOST, MAP_NOT_FOUND },
        { t + "/tiles/1/+0/0.png", HOST, MAP_NOT_FOUND },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " Host " + c.host);
        EXPECT_EQ(mapRequestOf(c.target, c.host, TOKEN, PORT, 2).kind, c.kind);
    }
    MapRequest tile = mapRequestOf(t + "/tiles/12/2176/1420.png", HOST, TOKEN, PORT, 0);
    EXPECT_EQ(tile.z, 12);
    EXPECT_EQ(tile.x, 2176);
    EXPECT_EQ(tile.y, 1420);
    EXPECT_EQ(mapRequestOf(t + "/preview/1", HOST, TOKEN, PORT, 2).photo, 1);
    // No photos: no photo name is taken.
    EXPECT_EQ(mapRequestOf(t + "/photo/0", HOST, TOKEN, PORT, 0).kind, MAP_NOT_FOUND);
}

TEST(MapRequest, TokensAreLongAndNeverAlike)
{
    std::set<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        std::string token;
        ASSERT_TRUE(newMapToken(&token));
        EXPECT_EQ(token.size(), 40u);  // 160 bits
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 50u);
}

} // namespace
