// Whether a GPX file standing under a name is an earlier copy of the one a
// download wrote: hovi's own files, cut, stamped by other builds, renamed
// tracks, and files that are not hovi's.

#include "output/gpx_file_compare.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The creator is the one part that differs between calls, so a case can change the build stamp and
// leave the other header lines byte for byte equal to WRITTEN's.
std::string header(const std::string& creator = "hovi compiled at Dec 16 2026 10:00:00")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"" + creator + "\"\n"
           "  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
           "  xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
           "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
}

// The text depends on n alone, so equal numbers give equal points wherever they stand. n = 1 gives
// latitude 48.0000011, ele 501 and second 11. CASES searches for that "<ele>501" to change one
// point.
std::string point(int n, bool waypoint = false)
{
    // Adding 10 keeps the number at two digits for n from 0 up, so latitudes have seven decimals
    // throughout.
    std::string lat = "48.00000" + std::to_string(10 + n % 90);
    return "<trkpt lat=\"" + lat + "\" lon=\"11.0000000\">\n<ele>" + std::to_string(500 + n)
        + "</ele>\n<time>2009-08-30T09:00:" + std::to_string(10 + n % 50) + "Z</time>\n"
        + (waypoint ? "<name>WPT</name>\n" : "") + "</trkpt>\n";
}

// Tracks of points numbered from first on; sizes gives the points per track.
std::string tracks(const std::vector<int>& sizes, const std::string& name = "Track %03d")
{
    std::string text;
    // The count runs on across tracks instead of starting again. Sizes { 5, 4 } and { 4, 5 }
    // therefore hold the same nine points and differ just in where the second track begins.
    int n = 0;
    for (std::size_t t = 0; t < sizes.size(); ++t) {
        char trackName[32];
        // name serves as the printf format and must take exactly one int. "Track %04d" gives
        // "Track 0001" where the default gives "Track 001".
        std::snprintf(trackName, sizeof trackName, name.c_str(), static_cast<int>(t + 1));
        text += std::string("<trk>\n<name>") + trackName + "</name>\n<trkseg>\n";
        // Point 3, the fourth, carries the extra name line of a marked point, so the comparison
        // also meets points of that longer form.
        for (int i = 0; i < sizes[t]; ++i, ++n)
            text += point(n, n == 3);
        text += "</trkseg>\n</trk>\n";
    }
    return text;
}

// Must stay above WRITTEN and CASES: the three are built at start-up in the order they are
// defined, and both later ones use it.
const std::string FOOTER = "</gpx>\n";
// What the download wrote: two tracks of 5 and 4 points.
const std::string WRITTEN = header() + tracks({ 5, 4 }) + FOOTER;

// Keeps the text up to the given occurrence of marker, counted from 0, plus extra characters of
// the marker. With "<ele>", 6 the text ends after the seventh point's trkpt line; with extra 3 it
// ends in "<el". The marker must occur that often.
std::string cutBefore(const std::string& text, const std::string& marker, int occurrence, int extra = 0)
{
    std::size_t at = 0;
    // Later rounds start one past the last match, or find would return the same place again.
    for (int i = 0; i <= occurrence; ++i)
        at = text.find(marker, i == 0 ? 0 : at + 1);
    return text.substr(0, at + static_cast<std::size_t>(extra));
}

struct CompareCase {
    const char* what;
    std::string standing;
    GpxFileRelation expected;
};

// Legend: what stands under the name; what it is to the written file.
const std::vector<CompareCase> CASES = {
    { "the very file", WRITTEN, GPX_SAME_POINTS },
    { "another build's stamp", header("hovi compiled at Aug 30 2009 13:33:09") + tracks({ 5, 4 }) + FOOTER,
        GPX_SAME_POINTS },
    { "other track names", header() + tracks({ 5, 4 }, "Track %04d") + FOOTER, GPX_SAME_POINTS },
    { "a shorter log: its last track grew since", header() + tracks({ 5, 2 }) + FOOTER, GPX_EARLIER_COPY },
    { "a shorter log: one track fewer", header() + tracks({ 5 }) + FOOTER, GPX_EARLIER_COPY },
    { "cut inside a point", cutBefore(WRITTEN, "<ele>", 6), GPX_EARLIER_COPY },
    { "cut inside a line", cutBefore(WRITTEN, "<ele>", 6, 3), GPX_EARLIER_COPY },
    { "cut before the footer", cutBefore(WRITTEN, FOOTER, 0), GPX_EARLIER_COPY },
    { "cut inside the header", WRITTEN.substr(0, 60), GPX_EARLIER_COPY },
    { "empty", "", GPX_EARLIER_COPY },
    { "more points than the written one", header() + tracks({ 5, 5 }) + FOOTER, GPX_OTHER_FILE },
    { "the points split into other tracks", header() + tracks({ 4, 5 }) + FOOTER, GPX_OTHER_FILE },
    { "one point changed", header() + tracks({ 5, 4 }).replace(tracks({ 5, 4 }).find("<ele>501"), 8, "<ele>999")
        + FOOTER, GPX_OTHER_FILE },
    { "a line added by an editor", header() + "<metadata></metadata>\n" + tracks({ 5, 4 }) + FOOTER,
        GPX_OTHER_FILE },
    { "anything after the footer", WRITTEN + "\n", GPX_OTHER_FILE },
    { "not GPX at all", "mine\n", GPX_OTHER_FILE },
    { "another header line", "<?xml version=\"1.0\"?>\n" + WRITTEN.substr(WRITTEN.find('\n') + 1), GPX_OTHER_FILE },
    { "cut inside a track's name line", header() + "<trk>\n<nam", GPX_EARLIER_COPY },
    { "a line longer than hovi writes", header() + "<trk>\n<name>" + std::string(600, 'x') + "</name>\n",
        GPX_OTHER_FILE },
};

TEST(GpxFileCompare, StandingFileAgainstTheWrittenOne)
{
    TempDir dir;
    writeFile(dir.file("written.gpx"), WRITTEN);
    for (const CompareCase& c : CASES) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("standing.gpx"), c.standing);
        // The order of arguments matters: the standing file comes first. Five and two points
        // against the written five and four are an earlier copy, while five and five are another
        // file.
        EXPECT_EQ(compareGpxFiles(dir.file("standing.gpx"), dir.file("written.gpx")), c.expected);
    }
}

TEST(GpxFileCompare, WhatIsNotAReadableFileIsNeverAnEarlierCopy)
{
    TempDir dir;
    writeFile(dir.file("written.gpx"), WRITTEN);
    // A missing file and an empty one are told apart: the empty one in CASES is an earlier copy,
    // this is not.
    EXPECT_EQ(compareGpxFiles(dir.file("missing.gpx"), dir.file("written.gpx")), GPX_OTHER_FILE);
    // The folder itself is passed here, a name that exists but has no text to read.
    EXPECT_EQ(compareGpxFiles(dir.path(), dir.file("written.gpx")), GPX_OTHER_FILE);
}

} // namespace
