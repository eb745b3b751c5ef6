// The GPS tag texts: degrees, minutes and seconds that give the position
// back to 1e-7 degree, refs by hemisphere, UTC time and date stamps.

#include "photos/gps_tag_values.h"

#include "platform/c_numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <map>

namespace {

// A map lets the tests look tags up by name. Its operator[] gives an empty text for a tag that was
// not written, so a missing tag shows as a failed comparison.
std::map<std::string, std::string> mapOf(const TagValues& values)
{
    return { values.begin(), values.end() };
}

// "d/1 m/1 s/n" back to degrees.
double degreesOf(const std::string& rationals)
{
    // For the last part find returns npos, substr then takes the rest of the text, and at wraps to
    // 0 unused because the loop is over. 48.1234567 is 48 degrees, 7 minutes, 24.44412 seconds,
    // and 48 + 7/60 + 24.44412/3600 gives it back.
    double parts[3] = {};
    std::size_t at = 0;
    for (double& part : parts) {
        std::size_t slash = rationals.find('/', at);
        std::size_t end = rationals.find(' ', slash);
        part = realPrefixValue(rationals.substr(at, slash - at).c_str())
            / realPrefixValue(rationals.substr(slash + 1, end - slash - 1).c_str());
        at = end + 1;
    }
    return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

TEST(GpsTagValues, ExifGivesThePositionBackInEveryHemisphere)
{
    struct Case {
        double lat, lon, ele;
        const char *latRef, *lonRef, *altRef;
    };
    // The values of 1e-7 degree are 0.00036 seconds, so a sign or a fraction lost in rounding
    // shows here. 89.9999999 is 89 degrees, 59 minutes, 59.99964 seconds, close to a carry into
    // the next minute.
    const Case cases[] = {
        { 48.1234567, 11.5678901, 519.4, "N", "E", "0" },
        { -33.8567844, -151.2152967, -12.25, "S", "W", "1" },
        { 0.0000001, 179.9999999, 0, "N", "E", "0" },
        { -89.9999999, -0.0000001, 8848.86, "S", "W", "0" },
    };
    // Numbers are written as in the C locale whatever the process's is.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        GpsFix fix { c.lat, c.lon, c.ele, true, 1717237805250 };  // 2024-06-01T10:30:05.25Z
        std::map<std::string, std::string> tags = mapOf(exifGpsValues(fix));
        EXPECT_EQ(tags["Exif.GPSInfo.GPSVersionID"], "2 3 0 0");
        EXPECT_EQ(tags["Exif.GPSInfo.GPSLatitudeRef"], c.latRef);
        EXPECT_EQ(tags["Exif.GPSInfo.GPSLongitudeRef"], c.lonRef);
        EXPECT_NEAR(degreesOf(tags["Exif.GPSInfo.GPSLatitude"]), std::fabs(c.lat), 1e-9);
        EXPECT_NEAR(degreesOf(tags["Exif.GPSInfo.GPSLongitude"]), std::fabs(c.lon), 1e-9);
        EXPECT_EQ(tags["Exif.GPSInfo.GPSAltitudeRef"], c.altRef);
        // The whole rational is passed and read up to its slash, so dividing by 1000 also pins the
        // denominator: 519.4 must be written in thousandths.
        EXPECT_NEAR(realPrefixValue(tags["Exif.GPSInfo.GPSAltitude"].c_str()) / 1000, std::fabs(c.ele), 1e-9);
        EXPECT_EQ(tags["Exif.GPSInfo.GPSTimeStamp"], "10/1 30/1 5250/1000");
        EXPECT_EQ(tags["Exif.GPSInfo.GPSDateStamp"], "2024:06:01");
        EXPECT_EQ(tags["Exif.GPSInfo.GPSMapDatum"], "WGS-84");

        std::map<std::string, std::string> xmp = mapOf(xmpGpsValues(fix));
        std::string lat = xmp["Xmp.exif.GPSLatitude"];
        EXPECT_EQ(lat.back(), c.latRef[0]);
        double degrees = realPrefixValue(lat.c_str());
        // XMP keeps degrees and decimal minutes in one text with the hemisphere letter last: 48
        // and 7.407402 make 48 + 7.407402/60 = 48.1234567.
        double minutes = realPrefixValue(lat.c_str() + lat.find(',') + 1);
        EXPECT_NEAR(degrees + minutes / 60, std::fabs(c.lat), 1e-9) << lat;
        EXPECT_EQ(xmp["Xmp.exif.GPSTimeStamp"], "2024-06-01T10:30:05.250Z");
    }
    // The locale belongs to the whole process, so tests that run later would inherit it without
    // this reset.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(GpsTagValues, APositionWithoutElevationHasNoAltitude)
{
    // The false flag decides, not the elevation of 0: the case above with elevation 0 and a true
    // flag does get an altitude ref.
    GpsFix fix { 1, 2, 0, false, 0 };
    std::map<std::string, std::string> tags = mapOf(exifGpsValues(fix));
    EXPECT_FALSE(tags.contains("Exif.GPSInfo.GPSAltitude"));
    EXPECT_FALSE(tags.contains("Exif.GPSInfo.GPSAltitudeRef"));
    EXPECT_FALSE(mapOf(xmpGpsValues(fix)).contains("Xmp.exif.GPSAltitude"));
}

} // namespace
