#include "nmea/fix_display.h"
#include "nmea/sentence_parsers.h"
#include "resources/resource_ids.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DisplayCase {
    const char* what;
    std::vector<std::string> sentences;  // parsed in turn into a fresh record
    int controlId;
    std::u16string expected;
};

std::string utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(FixDisplayText, Table)
{
    const std::vector<std::string> samples { SAMPLE_RMC, SAMPLE_GGA, SAMPLE_GSA };
    const DisplayCase cases[] = {
        { "latitude", samples, IDC_LATITUDE, u"N 48.93888" },
        { "longitude", samples, IDC_LONGITUDE, u"E 11.78043" },
        { "altitude", samples, IDC_ALTITUDE, u"353.1 m" },
        { "date", samples, IDC_DATE, u"05.08.2007" },
        { "time", samples, IDC_TIME, u"11:29:11" },
        { "3D fix", samples, IDC_FIX, u"3D Fix" },
        { "speed", samples, IDC_SPEED, u"18.39 m/s" },
        { "course with degree sign", samples, IDC_COURSE, u"108.5 \u00B0" },
        { "PDOP", samples, IDC_PDOP, u"PDOP 3.2" },
        { "HDOP", samples, IDC_HDOP, u"HDOP 2.0" },
        { "VDOP", samples, IDC_VDOP, u"VDOP 2.5" },
        { "satellites", samples, IDC_SATS, u"6 SAT" },
        { "2D fix", { "$GPGSA,A,2" }, IDC_FIX, u"2D Fix" },
        { "no fix", { "$GPGSA,A,1" }, IDC_FIX, u"No Fix" },
        { "south shows the positive value", { "$GPRMC,,A,4856.3328,S,01146.8259,W" }, IDC_LATITUDE, u"S 48.93888" },
        { "west shows the positive value", { "$GPRMC,,A,4856.3328,S,01146.8259,W" }, IDC_LONGITUDE, u"W 11.78043" },
        { "zero latitude is north", { "$GPGGA,,0000.0000,S,00000.0000,W,1" }, IDC_LATITUDE, u"N 0.00000" },
        { "zero longitude is east", { "$GPGGA,,0000.0000,S,00000.0000,W,1" }, IDC_LONGITUDE, u"E 0.00000" },
        { "fresh record, empty quality: initial latitude",
            { "$GPGGA,112911.000,4856.3328,N,01146.8259,E,,06,2.0,353.1,M,47.5,M,,0000" }, IDC_LATITUDE,
            u"N 4.00000" },
        { "fresh record, empty quality: initial longitude",
            { "$GPGGA,112911.000,4856.3328,N,01146.8259,E,,06,2.0,353.1,M,47.5,M,,0000" }, IDC_LONGITUDE,
            u"E 4.00000" },
        { "small values keep their leading zeros", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, IDC_TIME, u"01:02:03" },
        { "date of the year 2000", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, IDC_DATE, u"01.01.2000" },
        { "speed rounded to two places", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, IDC_SPEED, u"0.26 m/s" },
        { "course rounded to one place", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, IDC_COURSE, u"7.0 \u00B0" },
        { "a control without a value", samples, IDC_STATUS, u"" },
    };
    for (const DisplayCase& c : cases) {
        FixRecord record = freshRecord();
        for (const std::string& sentence : c.sentences)
            parseSentence(sentence.c_str(), &record);
        EXPECT_TRUE(fixDisplayText(c.controlId, record) == c.expected)
            << c.what << ": got \"" << utf8(fixDisplayText(c.controlId, record)) << '"';
    }
}

} // namespace
