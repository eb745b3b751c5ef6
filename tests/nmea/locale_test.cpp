// The parsers and display texts with a process locale whose decimal mark is a
// comma, as a German desktop gives the Qt front end.
#include "nmea/fix_display.h"
#include "nmea/sentence_parsers.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

// The locale belongs to the whole process, so TearDown puts "C" back; otherwise tests that run
// later would also print and parse with a comma.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setlocale returns null and changes nothing when the locale is missing. A skip in SetUp
        // keeps the test body from running.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5") << "the locale should write a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, ParsersReadDecimalPoints)
{
    FixRecord record = freshRecord();
    parseSentence(SAMPLE_RMC, &record);
    EXPECT_EQ(record.latitude, SAMPLE_LATITUDE);
    EXPECT_EQ(record.longitude, SAMPLE_LONGITUDE);
    EXPECT_EQ(record.speed, SAMPLE_SPEED);
    EXPECT_EQ(record.course, 108.51);
    parseSentence(SAMPLE_GGA, &record);
    EXPECT_EQ(record.altitude, 353.1);
    EXPECT_EQ(record.geoidSeparation, 47.5);
    parseSentence(SAMPLE_GSA, &record);
    // 3.2 has no exact binary form, so its nearest float differs from its nearest double; the
    // expected values need the f suffix to match.
    EXPECT_EQ(record.pdop, 3.2f);
    EXPECT_EQ(record.hdop, 2.0f);
    EXPECT_EQ(record.vdop, 2.5f);
    // Long digit strings take the general conversion; it must ignore the locale too.
    parseSentence("$GPGGA,,,,,,1,,,353.1000000000000000001,M", &record);
    EXPECT_EQ(record.altitude, 353.1);
}

TEST_F(CommaLocale, DisplayTextsWriteDecimalPoints)
{
    // One record collects all three sentences: speed and course come from RMC, altitude from GGA,
    // PDOP and VDOP from GSA.
    FixRecord record = freshRecord();
    for (const char* sentence : { SAMPLE_RMC, SAMPLE_GGA, SAMPLE_GSA })
        parseSentence(sentence, &record);
    FixDisplayTexts texts = fixDisplayTexts(record);
    EXPECT_TRUE(texts.latitude == u"N 48.93888");
    EXPECT_TRUE(texts.longitude == u"E 11.78043");
    EXPECT_TRUE(texts.altitude == u"353.1 m");
    // 35.75 * 1.852 / 3.6 is 18.3914, shown with two decimals; the course 108.51 is shown with
    // one.
    EXPECT_TRUE(texts.speed == u"18.39 m/s");
    EXPECT_TRUE(texts.course == u"108.5 \u00B0");
    EXPECT_TRUE(texts.pdop == u"PDOP 3.2");
    EXPECT_TRUE(texts.hdop == u"HDOP 2.0");
    EXPECT_TRUE(texts.vdop == u"VDOP 2.5");
}

} // namespace
