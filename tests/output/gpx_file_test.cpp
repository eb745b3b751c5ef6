// Whole GPX files: compared with a golden file, valid against the GPX 1.1
// schema, unchanged under a comma-decimal locale.

#include "output/gpx_files.h"
#include "output/gpx_writer.h"
#include "tests/output/output_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns two fixed tracks into raw logger records, has writeGpxFiles write them into the current
// folder, and compares names, bytes and result codes with what is expected. Data runs from TRACKS
// through recordsOf into writeFiles, which writeOneFile wraps for the one-file mode. Those tests
// use relative names, so the GpxFile fixture must hold a working folder before a test body runs.
// Two further tests do without files on disk: one calls the stream writers directly, the other
// checks how numbered names are built.
std::uint32_t packTime(unsigned yearField, unsigned month, unsigned day, unsigned hour, unsigned minute,
    unsigned second)
{
    // Nothing is masked, so a value too large for its bits spills into the next field: the month
    // has 4 bits, day and hour 5, minute and second 6. The year counts from 2000: 9, 8, 30 comes
    // out as 20090830 in the file names.
    return yearField << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

// Two tracks; a waypoint; negative coordinates and altitude; a flag bit without effect.
const std::vector<std::vector<LogPoint>> TRACKS = {
    {
        {LOG_FLAG_TRACK_START, packTime(9, 8, 30, 13, 33, 9), 489388800, 91000000, 250},
        {0, packTime(9, 8, 30, 13, 33, 14), 489390123, 91001234, 251},
        {LOG_FLAG_WAYPOINT, packTime(9, 8, 30, 13, 33, 19), 489391000, 91002000, 252},
    },
    {
        {LOG_FLAG_TRACK_START, packTime(9, 8, 31, 6, 0, 0), -338688000, -1512093000, -3},
        {0x0004, packTime(9, 8, 31, 6, 0, 5), -1, -1, 0},
    },
};

std::string goldenText()
{
    return readFile(sourceDir() + "/tests/output/golden/two_tracks.gpx");
}

// The tracks as the logger's raw records, little-endian.
std::vector<unsigned char> recordsOf(const std::vector<std::vector<LogPoint>>& tracks)
{
    // A record takes 2 + 4 + 4 + 4 + 2 = 16 bytes, so the five points of TRACKS give 80. The order
    // of the put calls below is the record layout.
    std::vector<unsigned char> records;
    // Low byte first: altitude -3 is 0xFFFD in 16 bits and goes out as FD FF.
    auto put = [&records](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            records.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    for (const std::vector<LogPoint>& track : tracks)
        for (const LogPoint& point : track) {
            put(point.flags, 2);
            put(point.time, 4);
            put(static_cast<std::uint32_t>(point.latitude), 4);
            put(static_cast<std::uint32_t>(point.longitude), 4);
            put(static_cast<std::uint16_t>(point.altitude), 2);
        }
    return records;
}

const WeekFixPolicy DATES_AS_RECORDED { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// Writes TRACKS into the working folder as a download does; the report.
GpxFilesReport writeFiles(GpxFileMode mode, GpxWriteResult* result)
{
    // The length passed on is in bytes, not in records. The empty folder name puts the files into
    // the current folder.
    std::vector<unsigned char> records = recordsOf(TRACKS);
    GpxFilesReport report;
    *result = writeGpxFiles(records.data(), static_cast<int>(records.size()), mode, "", DATES_AS_RECORDED,
        GPX_ALL_RECORDS, &report);
    return report;
}

// Writes all tracks into one file, as a download in one-file mode does; its name.
std::string writeOneFile()
{
    GpxWriteResult result = GPX_NOT_CREATED;
    GpxFilesReport report = writeFiles(GPX_ONE_FILE, &result);
    // An empty name stands for failure: a result other than GPX_WRITTEN, or a report that does not
    // list exactly one file.
    if (result != GPX_WRITTEN || report.files.size() != 1)
        return "";
    return report.files[0].path;
}

class GpxFile : public ::testing::Test {
protected:
    WorkingDirScope root;
    void SetUp() override { ASSERT_TRUE(root.ok()); }
};

TEST_F(GpxFile, OneFileForAllTracksMatchesGolden)
{
    std::string name = writeOneFile();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(filesBelow("."), std::vector<std::string> {name});
    std::string text = readFile(name);
    EXPECT_EQ(withBuildStampsReplaced(text), goldenText());
}

TEST_F(GpxFile, WrittenFilesValidateAgainstTheSchema)
{
    expectValidGpx(writeOneFile());

    // One file per track, each named after its track's first point.
    GpxWriteResult result = GPX_NOT_CREATED;
    // The one-file result from above is still in the folder. Its name ends in L and these end in
    // T, so both files count as new and the listing shows three names.
    GpxFilesReport perTrack = writeFiles(GPX_FILE_PER_TRACK, &result);
    EXPECT_EQ(result, GPX_WRITTEN);
    EXPECT_EQ(perTrack.files, (std::vector<GpxFileResult> { { "20090830_133309T.gpx", GPX_FILE_NEW },
                                  { "20090831_060000T.gpx", GPX_FILE_NEW } }));
    EXPECT_EQ(filesBelow("."),
        (std::vector<std::string> {"20090830_133309L.gpx", "20090830_133309T.gpx", "20090831_060000T.gpx"}));
    expectValidGpx("20090830_133309T.gpx");
    expectValidGpx("20090831_060000T.gpx");

    // The golden file itself, build stamps filled in as a build would.
    std::string golden = goldenText();
    // 13 is the length of the placeholder pair with its blank, 6 + 1 + 6. Were the pair missing,
    // find would give npos and replace would throw, which fails the test.
    golden.replace(golden.find("@DATE@ @TIME@"), 13, "Aug 30 2009 13:33:09");
    writeFile("golden.gpx", golden);
    expectValidGpx("golden.gpx");
}

TEST_F(GpxFile, SameBytesUnderACommaDecimalLocale)
{
    // Copied into a string at once, because a later setlocale call may overwrite the text behind
    // the returned pointer.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    if (std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "de_DE.UTF-8 does not use a decimal comma here";
    }
    std::string name = writeOneFile();
    // Restored before the checks, since a failed ASSERT returns at once and would leave the comma
    // locale to the tests that follow.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(withBuildStampsReplaced(readFile(name)), goldenText());
}

TEST(GpxWriter, EachWriteTellsWhetherTheStreamTookIt)
{
    const struct {
        const char* what;
        std::function<bool(std::FILE*)> write;
    } writes[] = {
        { "header", [](std::FILE* f) { return writeGpxHeader(f); } },
        { "track start", [](std::FILE* f) { return beginGpxTrack(f, 7); } },
        { "point", [](std::FILE* f) { return writeGpxPoint(f, TRACKS[0][0]); } },
        { "track end", [](std::FILE* f) { return endGpxTrack(f); } },
        { "footer", [](std::FILE* f) { return writeGpxFooter(f); } },
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        bool written = false;
        EXPECT_FALSE(captureStream([&](std::FILE* f) { written = w.write(f); }).empty());
        EXPECT_TRUE(written);

        // Unbuffered onto /dev/full: the write itself fails, as on a full card.
        std::FILE* full = std::fopen("/dev/full", "w");
        if (!full)
            GTEST_SKIP() << "no /dev/full here";
        // With a buffer, these short texts would be taken into memory and the failure would show
        // only at fclose, after the writer had reported success.
        std::setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_FALSE(w.write(full));
        std::fclose(full);
    }
}

TEST_F(GpxFile, NamesBesideThatAllHoldOtherFilesLeaveTheTracksOut)
{
    // The name and every free name tried hold other files.
    std::vector<std::string> standing { "20090830_133309L.gpx" };
    // The limit itself is a number that gets tried, so the loop includes it; one name fewer would
    // leave a free one for the tracks.
    for (int n = 2; n <= GPX_FREE_NAME_TRIES; ++n)
        standing.push_back(gpxNameBeside("20090830_133309L.gpx", n));
    for (const std::string& name : standing)
        writeFile(name, "keep me\n");
    GpxWriteResult result = GPX_WRITTEN;
    GpxFilesReport report = writeFiles(GPX_ONE_FILE, &result);
    EXPECT_EQ(result, GPX_NAME_TAKEN);
    EXPECT_TRUE(report.files.empty());
    // The skip is listed once, under the name first wanted, not under the numbered names tried
    // after it.
    EXPECT_EQ(report.skipped, (std::vector<SkippedGpxFile> { { "20090830_133309L.gpx", GPX_OTHER_FILE_REASON, GPX_SKIP_OTHER_FILE } }));
    EXPECT_EQ(readFile("20090830_133309L.gpx"), "keep me\n");
    // The listing is compared in sorted order, and '-' sorts before '.', so the L-2 name comes
    // ahead of the plain L name that was put in first.
    std::sort(standing.begin(), standing.end());
    EXPECT_EQ(filesBelow("."), standing) << "no temporary file is left";

    // The other mode's names are free.
    GpxFilesReport perTrack = writeFiles(GPX_FILE_PER_TRACK, &result);
    EXPECT_EQ(result, GPX_WRITTEN);
    EXPECT_EQ(perTrack.files.size(), 2u);
    EXPECT_EQ(readFile("20090830_133309L.gpx"), "keep me\n");
}

TEST(GpxNames, ANameBesideCarriesItsNumberBeforeTheSuffix)
{
    EXPECT_EQ(gpxNameBeside("20260307_055950D.gpx", 2), "20260307_055950D-2.gpx");
    EXPECT_EQ(gpxNameBeside("out/SD-MMC Card/20260307_055950T.gpx", 12), "out/SD-MMC Card/20260307_055950T-12.gpx");
    EXPECT_EQ(gpxNameBeside("track", 3), "track-3");
}

} // namespace
