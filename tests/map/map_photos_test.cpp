// The photos' positions and previews as hovi map reads them with exiv2.

#include "map/map_photos.h"
#include "tests/map/photo_fixtures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapPhotos, ReadsPositionsInEveryQuarterAndThePreview)
{
    TempDir dir;
    // Expected positions are whole numbers of 1e-7 degrees, south and west negative: 48.1234567
    // becomes 481234567.
    struct Case {
        const char* name;
        TestPhoto photo;
        std::int32_t latitude, longitude;
    };
    const Case cases[] = {
        { "north-east.jpg", { true, 48.1234567, 11.7654321, true }, 481234567, 117654321 },
        { "south-west.JPG", { true, -33.8568, -70.6483, false }, -338568000, -706483000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeTestPhoto(dir.file(c.name), c.photo));
        MapPhoto read;
        ASSERT_TRUE(readMapPhoto(dir.file(c.name), &read));
        EXPECT_EQ(read.name, c.name);
        EXPECT_TRUE(read.hasPosition);
        // A ten-thousandth of a second is about 0.28 of a 1e-7 degree, so a difference of 2 leaves
        // room for the fixture's rounding and the reader's.
        EXPECT_NEAR(read.latitude, c.latitude, 2);  // seconds kept to 1/10000
        EXPECT_NEAR(read.longitude, c.longitude, 2);
        EXPECT_EQ(read.thumbnail.empty(), !c.photo.preview);
        if (c.photo.preview) {
            EXPECT_EQ(read.thumbnailType, "image/jpeg");
            EXPECT_EQ(read.thumbnail, tinyJpeg());
        }
    }
}

TEST(MapPhotos, ListsPhotosOfTheFoldersWithAndWithoutPosition)
{
    TempDir dir;
    ASSERT_TRUE(writeTestPhoto(dir.file("b.jpg"), { true, 48.1, 11.5, true }));
    ASSERT_TRUE(writeTestPhoto(dir.file("a.jpeg"), { false, 0, 0, true }));
    // This one has the ending of a photo but no photo content, so it tests that listing goes by
    // name; notes.txt and the dot file must stay out.
    writeFile(dir.file("c.jpg"), "not a photo at all");
    writeFile(dir.file("notes.txt"), "not a photo");
    writeFile(dir.file(".hidden.jpg"), "x");
    std::vector<std::string> problems;
    std::vector<MapPhoto> photos = readMapPhotos({ dir.path(), dir.file("missing") }, &problems);
    // Sorted by name, not in the order written: b.jpg was made before a.jpeg.
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0].name, "a.jpeg");
    EXPECT_FALSE(photos[0].hasPosition);
    EXPECT_EQ(photos[1].name, "b.jpg");
    EXPECT_TRUE(photos[1].hasPosition);
    EXPECT_EQ(photos[2].name, "c.jpg");  // unreadable: listed without a position
    EXPECT_FALSE(photos[2].hasPosition);
    // Only the folder that is not there is reported; the unreadable c.jpg adds no problem.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(dir.file("missing")), std::string::npos);
}

TEST(MapPhotos, RefusesCoordinatesThatAreNoPosition)
{
    std::int32_t value = 0;
    // 48 + 7/60 + 30/3600 is 48.125 degrees, hence 481250000. The letter alone gives the sign, as
    // W does below.
    EXPECT_TRUE(gpsCoordinate(48, 7, 30, "N", 90, &value));
    EXPECT_EQ(value, 481250000);
    EXPECT_TRUE(gpsCoordinate(11, 30, 0, "W", 180, &value));
    EXPECT_EQ(value, -115000000);
    // One fault each from here: degrees over the limit, 60 minutes, an unknown letter, negative
    // degrees, and not a number.
    EXPECT_FALSE(gpsCoordinate(91, 0, 0, "N", 90, &value));
    EXPECT_FALSE(gpsCoordinate(10, 60, 0, "N", 90, &value));
    EXPECT_FALSE(gpsCoordinate(10, 0, 0, "X", 90, &value));
    EXPECT_FALSE(gpsCoordinate(-1, 0, 0, "N", 90, &value));
    EXPECT_FALSE(gpsCoordinate(std::nan(""), 0, 0, "N", 90, &value));
}

} // namespace
