/*
 * Checks checksumOk with a table of endings and with all 256 pairs of upper-case hex digits, then
 * the values initFixRecord gives a record. The table pins down a lenient rule: a sentence without
 * two characters after its first '*' passes, while a full pair has to match in upper case.
 */
#include "nmea/fix_record.h"
#include "nmea/sentence_framing.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct ChecksumCase {
    const char* what;
    std::string sentence;
    bool expected;
};

TEST(ChecksumOk, Table)
{
    // Cuts off the star and both digits, so that the cases can put their own ending in place of
    // "*57".
    const std::string rmcBody = std::string(SAMPLE_RMC).substr(0, std::strlen(SAMPLE_RMC) - 3);
    // The sum is the XOR of the characters between '$' and the first '*'. For "$A*41*00" that is
    // 'A' alone, 0x41, so the first pair matches and the second is not looked at. With nothing in
    // between it is 0, so "$*00" passes and "$*57" fails.
    const ChecksumCase cases[] = {
        { "RMC sample", SAMPLE_RMC, 1 },
        { "GGA sample", SAMPLE_GGA, 1 },
        { "GSA sample", SAMPLE_GSA, 1 },
        { "lower-case digits", "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3f", 0 },
        { "wrong pair", rmcBody + "*58", 0 },
        { "no star at all", rmcBody, 1 },
        { "ends in star", rmcBody + "*", 1 },
        { "star and one character", rmcBody + "*5", 1 },
        { "trailing text ignored", std::string(SAMPLE_RMC) + "garbage*00", 1 },
        { "trailing text after a wrong sum", rmcBody + "*58\n", 0 },
        { "underscore is no digit", rmcBody + "*_7", 0 },
        { "letter beyond F", rmcBody + "*5G", 0 },
        { "control character as digit", rmcBody + "*5\x01", 0 },
        { "first star counts", "$A*41*00", 1 },
        { "dollar is not summed", "$*00", 1 },
        { "star right after dollar", "$*57", 0 },
        { "high bit characters", withChecksum("$\xff\x80"), 1 },
        { "empty text", "", 1 },
        { "dollar only", "$", 1 },
    };
    for (const ChecksumCase& c : cases)
        EXPECT_EQ(checksumOk(c.sentence.c_str()), c.expected) << c.what << ": " << c.sentence;
}

TEST(ChecksumOk, OnlyTheRightPairOfDigitsPasses)
{
    // Keeps the star: only the two digits are missing.
    const std::string body = std::string(SAMPLE_RMC).substr(0, std::strlen(SAMPLE_RMC) - 2);
    const char* digits = "0123456789ABCDEF";
    int passed = 0;
    for (int high = 0; high < 16; ++high) {
        for (int low = 0; low < 16; ++low) {
            std::string sentence = body + digits[high] + digits[low];
            if (checksumOk(sentence.c_str())) {
                ++passed;
                EXPECT_EQ(high * 16 + low, 0x57) << sentence;
            }
        }
    }
    // Needed beside the check in the loop, which would also hold if every pair were refused.
    EXPECT_EQ(passed, 1);
}

TEST(InitFixRecord, SetsEveryInitialValue)
{
    FixRecord record;
    // Fills the record with a pattern first, so that a field initFixRecord leaves out does not
    // hold its initial value by chance.
    std::memset(&record, 0x5A, sizeof record);
    initFixRecord(&record);
    EXPECT_EQ(record.seenFlags, 0);
    EXPECT_EQ(record.sentenceFlags, 0);
    EXPECT_EQ(record.latitude, 4.0);
    EXPECT_EQ(record.longitude, 4.0);
    EXPECT_EQ(record.altitude, -1000.0);
    EXPECT_EQ(record.geoidSeparation, -1000.0);
    for (int value : { record.year, record.month, record.day, record.hour, record.minute, record.second })
        EXPECT_EQ(value, -1);
    EXPECT_EQ(record.course, -999.99);
    EXPECT_EQ(record.speed, -999.99);
    EXPECT_EQ(record.hdop, -999.99f);
    EXPECT_EQ(record.vdop, -999.99f);
    EXPECT_EQ(record.pdop, -999.99f);
    EXPECT_EQ(record.satellites, -99);
    EXPECT_EQ(record.fixValid, -1);
    EXPECT_EQ(record.fix3d, -1);
}

} // namespace
