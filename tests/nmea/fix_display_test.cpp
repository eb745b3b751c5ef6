/*
 * Parses sentences into a fresh FixRecord, has fixDisplayTexts turn it into texts and compares one
 * of them with the expected text. Each table row picks its text by a pointer to member, so one
 * loop serves them all. The rows settle units, rounding, leading zeros and the letters for the
 * hemispheres.
 */
#include "nmea/fix_display.h"
#include "nmea/sentence_parsers.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = FixDisplayTexts;

struct DisplayCase {
    const char* what;
    std::vector<std::string> sentences;  // parsed in turn into a fresh record
    std::u16string Texts::*field;  // the text looked at
    std::u16string expected;
};

// Only for failure messages: characters beyond ASCII, such as the degree sign, become '?'. The
// comparison itself uses the full text.
std::string utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST(FixDisplayTexts, Table)
{
    // All three go into one record, as no single one fills every text: the date comes from the
    // RMC, the altitude from the GGA.
    const std::vector<std::string> samples { SAMPLE_RMC, SAMPLE_GGA, SAMPLE_GSA };
    // Positions arrive as degrees and minutes: 4856.3328 is 48 degrees and 56.3328 minutes, and
    // 56.3328 / 60 gives the 0.93888 shown. Speeds arrive in knots: 35.75 * 0.5144 is 18.39 m/s,
    // and 0.5 knots round to 0.26.
    const DisplayCase cases[] = {
        { "latitude", samples, &Texts::latitude, u"N 48.93888" },
        { "longitude", samples, &Texts::longitude, u"E 11.78043" },
        { "altitude", samples, &Texts::altitude, u"353.1 m" },
        { "date", samples, &Texts::date, u"05.08.2007" },
        { "time", samples, &Texts::time, u"11:29:11" },
        { "3D fix", samples, &Texts::fix, u"3D Fix" },
        { "speed", samples, &Texts::speed, u"18.39 m/s" },
        { "course with degree sign", samples, &Texts::course, u"108.5 \u00B0" },
        { "PDOP", samples, &Texts::pdop, u"PDOP 3.2" },
        { "HDOP", samples, &Texts::hdop, u"HDOP 2.0" },
        { "VDOP", samples, &Texts::vdop, u"VDOP 2.5" },
        { "satellites", samples, &Texts::satellites, u"6 SAT" },
        { "2D fix", { "$GPGSA,A,2" }, &Texts::fix, u"2D Fix" },
        { "no fix", { "$GPGSA,A,1" }, &Texts::fix, u"No Fix" },
        { "south shows the positive value", { "$GPRMC,,A,4856.3328,S,01146.8259,W" }, &Texts::latitude, u"S 48.93888" },
        { "west shows the positive value", { "$GPRMC,,A,4856.3328,S,01146.8259,W" }, &Texts::longitude, u"W 11.78043" },
        { "zero latitude is north", { "$GPGGA,,0000.0000,S,00000.0000,W,1" }, &Texts::latitude, u"N 0.00000" },
        { "zero longitude is east", { "$GPGGA,,0000.0000,S,00000.0000,W,1" }, &Texts::longitude, u"E 0.00000" },
        { "small values keep their leading zeros", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, &Texts::time, u"01:02:03" },
        { "date of the year 2000", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, &Texts::date, u"01.01.2000" },
        { "speed rounded to two places", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, &Texts::speed, u"0.26 m/s" },
        { "course rounded to one place", { "$GPRMC,010203,A,,,,,0.5,7.04,010100" }, &Texts::course, u"7.0 \u00B0" },
    };
    for (const DisplayCase& c : cases) {
        // New for each row, so that no value of an earlier row can show up.
        FixRecord record = freshRecord();
        for (const std::string& sentence : c.sentences)
            parseSentence(sentence.c_str(), &record);
        std::u16string shown = fixDisplayTexts(record).*c.field;
        EXPECT_TRUE(shown == c.expected) << c.what << ": got \"" << utf8(shown) << '"';
    }
}

} // namespace
