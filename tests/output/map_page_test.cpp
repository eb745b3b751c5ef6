// The map page's data, written by hovi: every text escaped for HTML and for
// the script it stands in, lines simplified within their tolerance, a track's
// line cut into one piece per local day, and the page written private and whole.

#include "output/line_simplify.h"
#include "output/map_page.h"
#include "output/page_text.h"
#include "tests/support/log_records.h"
#include "tests/support/test_support.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sys/stat.h>

namespace {

constexpr const char* HOSTILE = "\"><img src=x onerror=alert(1)>.jpg";

TEST(PageText, EscapesForHtmlAndScript)
{
    struct Case {
        const char* legend;
        std::string text;
        std::string html;
        std::string script;
    };
    const Case cases[] = {
        { "plain", "Track 1", "Track 1", "\"Track 1\"" },
        { "markup", HOSTILE, "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.jpg",
            "\"\\\"\\u003e\\u003cimg src=x onerror=alert(1)\\u003e.jpg\"" },
        { "end of script", "</script><script>x()</script>", "&lt;/script&gt;&lt;script&gt;x()&lt;/script&gt;",
            "\"\\u003c/script\\u003e\\u003cscript\\u003ex()\\u003c/script\\u003e\"" },
        { "quotes and backslash", "a'b\"c\\d", "a&#39;b&quot;c\\d", "\"a\\u0027b\\\"c\\\\d\"" },
        { "control and line separator", std::string("a\nb\x01") + "\xE2\x80\xA8", "a\nb\x01\xE2\x80\xA8",
            "\"a\\u000ab\\u0001\\u2028\"" },
        { "not UTF-8", "ok\xFF\xC3", "ok\xEF\xBF\xBD\xEF\xBF\xBD", "\"ok\\ufffd\\ufffd\"" },
        { "UTF-8 kept", "M\xC3\xBCnchen", "M\xC3\xBCnchen", "\"M\xC3\xBCnchen\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(htmlText(c.text), c.html);
        std::string script = scriptString(c.text);
        EXPECT_EQ(script, c.script);
        // Whatever the text, nothing in the literal can end or open an element.
        EXPECT_EQ(script.find('<'), std::string::npos) << script;
        EXPECT_EQ(script.find('>'), std::string::npos) << script;
        EXPECT_EQ(script.find('\n'), std::string::npos) << script;
    }
    EXPECT_EQ(inlineElementText("a</script>b</STYLE>"), "a<\\/script>b<\\/STYLE>");
    EXPECT_EQ(base64Text("hov"), "aG92");
    EXPECT_EQ(base64Text("hovi"), "aG92aQ==");
    EXPECT_EQ(fileAddress("/home/ute/Bilder/a b#1.jpg"), "file:///home/ute/Bilder/a%20b%231.jpg");
}

std::vector<MapPoint> wigglyLine(int count)
{
    std::vector<MapPoint> line;
    for (int i = 0; i < count; ++i) {
        // About 1.1 m a step east, a slow sine of 50 m north-south, a little noise of 0.3 m.
        std::int32_t lat = 481000000 + static_cast<std::int32_t>(4500 * std::sin(i / 40.0)) + (i % 3) * 27;
        line.push_back({ 1800000000 + i, lat, 115000000 + 150 * i, 500 });
    }
    return line;
}

TEST(LineSimplify, KeepsTheShapeWithinTheToleranceWithFewerPoints)
{
    std::vector<MapPoint> line = wigglyLine(5000);
    for (double tolerance : { 1.0, 2.0, 5.0 }) {
        SCOPED_TRACE(tolerance);
        std::vector<int> kept = simplifiedLine(line, tolerance);
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept.front(), 0);
        EXPECT_EQ(kept.back(), 4999);
        EXPECT_LT(kept.size(), line.size() / 4);
        // Every point left out lies within the tolerance of the piece drawn over it.
        for (std::size_t k = 0; k + 1 < kept.size(); ++k)
            for (int i = kept[k] + 1; i < kept[k + 1]; ++i)
                ASSERT_LE(offsetFromPieceMetres(line[i], line[kept[k]], line[kept[k + 1]]), tolerance) << i;
    }
    EXPECT_EQ(simplifiedLine(std::vector<MapPoint>(line.begin(), line.begin() + 1), 2.0), std::vector<int> { 0 });
}

// A content of one track per start time, points a minute apart.
MapContent contentOf(const std::vector<std::pair<std::int64_t, int>>& tracks)
{
    std::vector<LogPoint> points;
    for (auto [start, count] : tracks)
        for (int i = 0; i < count; ++i) {
            std::uint16_t flags = i == 0 ? LOG_FLAG_TRACK_START : (i == 2 ? LOG_FLAG_WAYPOINT : 0);
            points.push_back({ flags, packedLogTimeAt(start + 60 * i), 481000000 + 900 * i, 115000000 + 700 * i,
                static_cast<std::int16_t>(500 + i) });
        }
    std::vector<unsigned char> records = logRecordsOf(points);
    MapContent content;
    content.title = "log";
    addRecordsToMap(records.data(), static_cast<int>(points.size()), nullptr, &content);
    return content;
}

std::string dataOf(const std::string& page)
{
    std::smatch found;
    static const std::regex DATA("<script type=\"application/json\" id=\"hovi-data\">([^<]*)</script>");
    return std::regex_search(page, found, DATA) ? found[1].str() : "";
}

TEST(MapPage, CutsATrackIntoOnePiecePerLocalDay)
{
    TimeZoneScope zone("Europe/Berlin");
    // 2027-01-15 22:30 local (21:30 UTC), 120 points: past midnight; another track the day after.
    std::int64_t evening = 1800048600;
    MapContent content = contentOf({ { evening, 120 }, { evening + 86400, 10 } });
    ASSERT_EQ(content.tracks.size(), 2u);
    EXPECT_EQ(content.waypoints.size(), 2u);
    EXPECT_EQ(content.tracks[0].points.size(), 120u);

    std::string data = dataOf(mapPageText(content, MapPageOptions {}));
    ASSERT_FALSE(data.empty());
    EXPECT_NE(data.find("\"days\":[\"2027-01-15\",\"2027-01-16\"]"), std::string::npos) << data.substr(0, 300);
    EXPECT_EQ(occurrences(data, "\"day\":0"), 1);
    EXPECT_EQ(occurrences(data, "\"day\":1"), 2);  // after midnight, and the second track
    EXPECT_NE(data.find("\"end\":\"2027-01-16 00:29:00\""), std::string::npos);  // the end names its day
    // Every point stays in the profile: 120 elevations of the first track.
    std::smatch elevations;
    ASSERT_TRUE(std::regex_search(data, elevations, std::regex("\"e\":\\[([^\\]]*)\\]")));
    EXPECT_EQ(occurrences(elevations[1].str(), ",") + 1, 120);
}

TEST(MapPage, EveryTextOfTheDataIsEscaped)
{
    MapContent content = contentOf({ { 1800048600, 5 } });
    content.title = "</script><script>alert(1)</script>";
    MapPhoto photo;
    photo.name = HOSTILE;
    photo.path = std::string("/photos/") + HOSTILE;
    photo.hasPosition = true;
    photo.latitude = 481000000;
    photo.longitude = 115000000;
    content.photos.push_back(photo);
    MapPhoto without;
    without.name = "no-gps.jpg";
    content.photos.push_back(without);

    for (MapPageKind kind : { MAP_PAGE_SERVED, MAP_PAGE_FILE }) {
        SCOPED_TRACE(kind);
        MapPageOptions options;
        options.kind = kind;
        options.tileServer = "https://tiles.example/{z}/{x}/{y}.png?k=\"<b>";
        std::string page = mapPageText(content, options);
        EXPECT_EQ(page.find("<img src=x"), std::string::npos);
        EXPECT_EQ(occurrences(page, "<script"), 3);  // the data, Leaflet, the page's own
        EXPECT_NE(page.find("<title>hovi map: &lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>"),
            std::string::npos);
        std::string data = dataOf(page);
        EXPECT_NE(data.find("\"photosWithout\":1"), std::string::npos);
        EXPECT_EQ(occurrences(data, "\"name\":"), 1);  // only the photo with a position is drawn
        EXPECT_NE(data.find(kind == MAP_PAGE_SERVED ? "\"href\":\"photo/0\"" : "\"href\":\"file:///photos/%22%3E%3Cimg"),
            std::string::npos) << data;
        EXPECT_NE(data.find(kind == MAP_PAGE_SERVED ? "\"url\":\"tiles/{z}/{x}/{y}.png\"" : "tiles.example"),
            std::string::npos);
    }
}

TEST(MapPage, AnEmptyLogAndNoTilesGiveAPageAllTheSame)
{
    MapContent content;
    content.title = "empty";
    std::string data = dataOf(mapPageText(content, MapPageOptions {}));
    EXPECT_NE(data.find("\"tiles\":null"), std::string::npos);
    EXPECT_NE(data.find("\"tracks\":[]"), std::string::npos);
}

TEST(MapPage, WrittenPagesArePrivateAndWhole)
{
    TempDir dir;
    std::string path = dir.file("map.html");
    ASSERT_EQ(writeMapPage(path, "<html>one</html>").step, DURABLE_OK);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(path), "<html>one</html>");
    // A folder that is not there: nothing written, the cause told.
    DurableResult failed = writeMapPage(dir.file("none/map.html"), "x");
    EXPECT_NE(failed.step, DURABLE_OK);
    EXPECT_NE(failed.error, 0);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { "map.html" });
}

} // namespace
