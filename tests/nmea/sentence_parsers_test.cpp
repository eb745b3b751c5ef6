/*
 * Checks what parsing one NMEA line does to a FixRecord: which fields change, which flag bits go
 * with them and which result comes back. The tables for RMC, GGA and GSA go through runCases,
 * which replays earlier sentences on a fresh record and compares the parsed record with a copy
 * that the case edited by hand. In these records sentenceFlags describes the last parsed sentence
 * alone while seenFlags gathers bits over all of them, so the order of sentences matters. The
 * remaining tests cover lines that must not be parsed, parsers called directly, overlong fields
 * and seeded random text.
 */
#include "nmea/sentence_parsers.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// One parse: the sentences parsed before it (their effects are part of the
// starting record), the sentence, the result, and how the record must differ
// from the starting one afterwards. Comparing whole records catches any
// field that a parser touches by mistake.
struct ParseCase {
    const char* what;
    // The results of these sentences are not checked, so a mistyped one would go unnoticed here
    // and leave a different starting record.
    std::vector<std::string> before;
    std::string sentence;
    SentenceResult result;
    // Receives a copy of the starting record and changes what the sentence must change; whatever
    // it leaves out is thereby required to stay. It calls flags() even when nothing is delivered,
    // because sentenceFlags could otherwise keep the mask of an earlier sentence.
    std::function<void(FixRecord*)> expect;
};

void runCases(const std::vector<ParseCase>& cases)
{
    for (const ParseCase& c : cases) {
        FixRecord record = freshRecord();
        for (const std::string& earlier : c.before)
            parseSentence(earlier.c_str(), &record);
        // The copy has to be taken after the earlier sentences and before the tested one. Then a
        // position left by SAMPLE_RMC belongs to the start, and a case needs to name just the
        // differences.
        FixRecord expected = record;
        c.expect(&expected);
        EXPECT_EQ(parseSentence(c.sentence.c_str(), &record), c.result) << c.what;
        EXPECT_TRUE(record == expected) << c.what << ": " << c.sentence;
        // The whole-record check above can report no more than "not equal"; this one prints both
        // masks when the flags differ.
        EXPECT_EQ(record.sentenceFlags, expected.sentenceFlags) << c.what;
    }
}

// What the sample sentences deliver.
void sampleRmcValues(FixRecord* r)
{
    r->hour = 11, r->minute = 29, r->second = 11;
    r->fixValid = 1;
    // NMEA packs degrees and minutes into one number: 4856.3328 is 48 degrees and 56.3328 minutes,
    // 48 + 56.3328 / 60 = 48.93888. The longitude 01146.8259 has three degree digits, so it is 11
    // + 46.8259 / 60, about 11.78043.
    r->latitude = SAMPLE_LATITUDE, r->longitude = SAMPLE_LONGITUDE;
    r->speed = SAMPLE_SPEED, r->course = 108.51;
    r->day = 5, r->month = 8, r->year = 2007;
}

void sampleGgaValues(FixRecord* r)
{
    // GGA has no date, speed or course. They are left out here, so a GGA parser that wrote one of
    // them would fail the comparison.
    r->hour = 11, r->minute = 29, r->second = 11;
    r->latitude = SAMPLE_LATITUDE, r->longitude = SAMPLE_LONGITUDE;
    r->fixValid = 1, r->satellites = 6, r->hdop = 2.0f;
    r->altitude = 353.1, r->geoidSeparation = 47.5;
}

void flags(FixRecord* r, int mask)
{
    // One mask is replaced, the other grows: after SAMPLE_RMC and then SAMPLE_GSA, sentenceFlags
    // is 0x3F00 but seenFlags is 0x10F3 | 0x3F00 = 0x3FF3.
    r->sentenceFlags = mask;
    r->seenFlags |= mask;
}

TEST(ParseSentence, Rmc)
{
    runCases({
        { "sample", {}, SAMPLE_RMC, SENTENCE_RMC, [](FixRecord* r) {
             sampleRmcValues(r);
             // 0x10F3 holds seven bits, one each for time, validity, latitude, longitude, speed,
             // course and date.
             flags(r, 0x10F3);
         } },
        { "south and west", {}, "$GPRMC,112911.000,A,4856.3328,S,01146.8259,W,35.75,108.51,050807,,,A",
            SENTENCE_RMC, [](FixRecord* r) {
                sampleRmcValues(r);
                r->latitude = -SAMPLE_LATITUDE, r->longitude = -SAMPLE_LONGITUDE;
                flags(r, 0x10F3);
            } },
        { "status V: time and date only", {}, withChecksum("$GPRMC,112911.000,V,4856.3328,S,01146.8259,W,35.75,108.51,050807,,,N"),
            SENTENCE_RMC, [](FixRecord* r) {
                r->hour = 11, r->minute = 29, r->second = 11;
                r->day = 5, r->month = 8, r->year = 2007;
                // A V is still a report about validity, so FIX_VALIDITY is set although the stored
                // value is 0. The bit says "delivered", not "valid".
                r->fixValid = 0;
                flags(r, FIX_TIME | FIX_VALIDITY | FIX_DATE);
            } },
        { "status V after a fix: hemisphere letters leave the old position", { SAMPLE_RMC },
            "$GPRMC,112912.000,V,4856.3328,S,01146.8259,W,35.75,108.51,050807,,,N", SENTENCE_RMC, [](FixRecord* r) {
                // Hour, minute and date equal those of the sample before, so the second alone
                // moves. The S and W must not flip the signs of the position kept from that
                // sample.
                r->second = 12;
                r->fixValid = 0;
                flags(r, FIX_TIME | FIX_VALIDITY | FIX_DATE);
            } },
        { "empty status: earlier validity neither kept as this sentence's nor changed", { SAMPLE_GGA },
            "$GPRMC,112912.000,,4856.3328,N,01146.8259,E,35.75,108.51,060807,,,A", SENTENCE_RMC, [](FixRecord* r) {
                // fixValid stays 1 from the GGA, yet FIX_VALIDITY is missing from this sentence's
                // mask. The position is not taken either: that needs an A in this very sentence,
                // not a valid fix from before.
                r->second = 12;
                r->day = 6, r->month = 8, r->year = 2007;
                flags(r, FIX_TIME | FIX_DATE);
            } },
        { "short time and date are ignored", {}, "$GPRMC,11291,A,4856.3328,N,01146.8259,E,35.75,108.51,05080,,,A",
            SENTENCE_RMC, [](FixRecord* r) {
                r->fixValid = 1;
                r->latitude = SAMPLE_LATITUDE, r->longitude = SAMPLE_LONGITUDE;
                r->speed = SAMPLE_SPEED, r->course = 108.51;
                // Time and date need at least six characters and have five here. 0x10C3 is the
                // sample's 0x10F3 without 0x30, the bits of time and date.
                flags(r, 0x10C3);
            } },
        { "fraction of seconds dropped, year is 2000 plus the digits", {}, "$GPRMC,235959.999,A,,,,,,,311299",
            SENTENCE_RMC, [](FixRecord* r) {
                // The .999 must not round 59 up to 60. The year digits 99 give 2000 + 99 = 2099,
                // with no window that would turn them into 1999.
                r->hour = 23, r->minute = 59, r->second = 59;
                r->day = 31, r->month = 12, r->year = 2099;
                r->fixValid = 1;
                flags(r, FIX_TIME | FIX_VALIDITY | FIX_DATE);
            } },
        { "two-character latitude is whole degrees, three-character longitude too", {},
            "$GPRMC,,A,48,S,011,W,,,", SENTENCE_RMC, [](FixRecord* r) {
                r->fixValid = 1;
                // The degree digits, two for latitude and three for longitude, are enough by
                // themselves; absent minutes count as 0.
                r->latitude = -48.0, r->longitude = -11.0;
                flags(r, FIX_VALIDITY | FIX_LATITUDE | FIX_LONGITUDE);
            } },
        { "one-character latitude and two-character longitude are ignored; so are their hemispheres", {},
            "$GPRMC,,A,4,S,01,W,,,", SENTENCE_RMC, [](FixRecord* r) {
                r->fixValid = 1;
                flags(r, FIX_VALIDITY);
            } },
        { "stops early after the status", {}, "$GPRMC,112911.000,A", SENTENCE_RMC, [](FixRecord* r) {
             r->hour = 11, r->minute = 29, r->second = 11;
             r->fixValid = 1;
             flags(r, FIX_TIME | FIX_VALIDITY);
         } },
        { "a star ends the parse", {}, "$GPRMC,112911.000,A*", SENTENCE_RMC, [](FixRecord* r) {
             // The star has no digits behind it, and the line still comes back as RMC instead of
             // SENTENCE_BAD_CHECKSUM.
             r->hour = 11, r->minute = 29, r->second = 11;
             r->fixValid = 1;
             flags(r, FIX_TIME | FIX_VALIDITY);
         } },
        { "another character after the identifier is still RMC", {}, "$GPRMCX,112911.000", SENTENCE_RMC,
            [](FixRecord* r) {
                // The identifier is matched on its first six characters; the X up to the comma is
                // skipped, and the time is still found as the first field.
                r->hour = 11, r->minute = 29, r->second = 11;
                flags(r, FIX_TIME);
            } },
        { "fields behind the date are not read", {}, "$GPRMC,,,,,,,,,,050807", SENTENCE_RMC,
            [](FixRecord* r) { flags(r, 0); } },
        { "digits without meaning convert to 0", {}, "$GPRMC,ab:cd:ef,A,xx.yy,N,zzz,E,fast,north,today!",
            SENTENCE_RMC, [](FixRecord* r) {
                // Length decides whether a field counts, not its content. "ab:cd:ef" and "today!"
                // have six characters or more, so they are taken and their bits set; the year
                // becomes 2000 + 0.
                r->hour = 0, r->minute = 0, r->second = 0;
                r->fixValid = 1;
                r->latitude = 0.0, r->longitude = 0.0, r->speed = 0.0, r->course = 0.0;
                r->day = 0, r->month = 0, r->year = 2000;
                flags(r, 0x10F3);
            } },
        { "a huge year saturates", {}, "$GPRMC,,V,,,,,,,0508999999999999999999", SENTENCE_RMC, [](FixRecord* r) {
             r->fixValid = 0;
             // Day and month take two digits each and the year takes all that remain. Neither
             // converting that run of digits nor adding 2000 may overflow the int, so the result
             // stops at INT_MAX.
             r->day = 5, r->month = 8, r->year = INT_MAX;
             flags(r, FIX_VALIDITY | FIX_DATE);
         } },
    });
}

TEST(ParseSentence, Gga)
{
    runCases({
        { "sample", {}, SAMPLE_GGA, SENTENCE_GGA, [](FixRecord* r) {
             sampleGgaValues(r);
             flags(r, 0x192F);
         } },
        { "quality 0: position and altitude kept, separation stored", { SAMPLE_RMC },
            "$GPGGA,112912.000,4856.3328,S,01146.8259,W,0,06,2.0,353.1,M,47.5,M,,0000", SENTENCE_GGA,
            [](FixRecord* r) {
                // The quality gates position and altitude but not the separation, which is stored
                // even without a fix. S and W must not turn the position kept from the RMC.
                r->second = 12;
                r->fixValid = 0, r->satellites = 6, r->hdop = 2.0f, r->geoidSeparation = 47.5;
                flags(r, FIX_TIME | FIX_VALIDITY | FIX_SATELLITES | FIX_HDOP | FIX_GEOID_SEPARATION);
            } },
        { "empty quality: no position and no position bits, as for a quality that is no fix", {},
            "$GPGGA,112911.000,4856.3328,N,01146.8259,E,,06,2.0,353.1,M,47.5,M,,0000", SENTENCE_GGA,
            [](FixRecord* r) {
                r->hour = 11, r->minute = 29, r->second = 11;
                r->satellites = 6, r->hdop = 2.0f;
                // With the quality empty, the altitude goes by the validity already in the record.
                // The last case of this table starts from a record whose validity is 0, and there
                // the same altitude is refused.
                r->altitude = 353.1, r->geoidSeparation = 47.5;  // validity never reported, so not 0
                flags(r, FIX_ALTITUDE | FIX_GEOID_SEPARATION | FIX_TIME | FIX_HDOP | FIX_SATELLITES);
            } },
        { "no quality field at all: no position either", { SAMPLE_RMC },
            "$GPGGA,112912.000,0100.0000,S,00200.0000,W", SENTENCE_GGA, [](FixRecord* r) {
                // The position fields come before the quality in the line, so the parser must not
                // store them before it knows the quality. Here that would replace the RMC's
                // position with 1 degree south, 2 degrees west.
                r->second = 12;
                flags(r, FIX_TIME);
            } },
        { "altitude unit other than M", {}, "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,1158.5,F,47.5,M,,0000",
            SENTENCE_GGA, [](FixRecord* r) {
                sampleGgaValues(r);
                r->altitude = -1000.0;
                // 1158.5 is not converted from another unit, it is dropped: 0x192B is 0x192F
                // without 0x4, the altitude bit.
                flags(r, 0x192B);
            } },
        { "empty units keep the bits but not the values", {}, "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,,47.5,",
            SENTENCE_GGA, [](FixRecord* r) {
                sampleGgaValues(r);
                r->altitude = -1000.0, r->geoidSeparation = -1000.0;
                // An empty unit differs from a wrong one: the value is not taken in either case,
                // but here the bits of altitude and separation stay set. The DeliveredValues tests
                // allow for exactly this difference.
                flags(r, 0x192F);
            } },
        { "separation unit other than M", {}, "$GPGGA,,,,,,1,,,,,47.5,F", SENTENCE_GGA, [](FixRecord* r) {
             r->fixValid = 1, r->latitude = 0.0, r->longitude = 0.0;
             flags(r, FIX_VALIDITY);
         } },
        { "south and west, quality 2", {}, "$GPGGA,112911.000,4856.3328,S,01146.8259,W,2,06,2.0,353.1,M,47.5,M",
            SENTENCE_GGA, [](FixRecord* r) {
                sampleGgaValues(r);
                r->latitude = -SAMPLE_LATITUDE, r->longitude = -SAMPLE_LONGITUDE;
                flags(r, 0x192F);
            } },
        { "quality 6 counts; empty position fields give 0 without their bits", {}, "$GPGGA,,,,,,6", SENTENCE_GGA,
            [](FixRecord* r) {
                // RMC leaves the position alone when its fields are empty, while GGA with a fix
                // writes 0.0. Without FIX_LATITUDE and FIX_LONGITUDE in the mask, readers can tell
                // that 0 from a real position on the equator.
                r->fixValid = 1, r->latitude = 0.0, r->longitude = 0.0;
                flags(r, FIX_VALIDITY);
            } },
        { "inf and nan read as 0, so the record stays comparable", {}, "$GPGGA,,,,,,1,,nan,inf,M,-nan,M",
            SENTENCE_GGA, [](FixRecord* r) {
                r->fixValid = 1, r->latitude = 0.0, r->longitude = 0.0;
                // A NaN is unequal even to itself, so storing one would make record == expected
                // fail for good. The fields were not empty, so their bits are set in spite of the
                // 0.
                r->hdop = 0.0f, r->altitude = 0.0, r->geoidSeparation = 0.0;
                flags(r, FIX_VALIDITY | FIX_HDOP | FIX_ALTITUDE | FIX_GEOID_SEPARATION);
            } },
        { "altitude after an earlier invalid fix stays out", { "$GPGSA,A,1" }, "$GPGGA,,,,,,,,,353.1,M",
            SENTENCE_GGA, [](FixRecord* r) { flags(r, 0); } },
    });
}

TEST(ParseSentence, GgaHemisphereOfAnEmptyPositionGivesNegativeZero)
{
    FixRecord record = freshRecord();
    parseSentence("$GPGGA,,,S,,W,1", &record);
    EXPECT_EQ(record.latitude, 0.0);
    // 0.0 and -0.0 compare equal, so the line above cannot see the sign that S and W put on the
    // stored zero; signbit can.
    EXPECT_TRUE(std::signbit(record.latitude));
    EXPECT_TRUE(std::signbit(record.longitude));
}

TEST(ParseSentence, Gsa)
{
    runCases({
        { "sample", {}, SAMPLE_GSA, SENTENCE_GSA, [](FixRecord* r) {
             // Six of the twelve satellite places are filled, and the count is taken from them, as
             // GSA has no field for it.
             r->fixValid = 1, r->fix3d = 1, r->satellites = 6;
             r->pdop = 3.2f, r->hdop = 2.0f, r->vdop = 2.5f;
             flags(r, 0x3F00);
         } },
        { "fix kind 1", { SAMPLE_GSA }, "$GPGSA,A,1,27,,,,,,,,,,,,9.9,9.9,9.9", SENTENCE_GSA, [](FixRecord* r) {
             // Satellites and DOPs are taken whatever the fix kind says: one listed satellite
             // replaces the earlier six even though there is no fix.
             r->fixValid = 0, r->fix3d = 0, r->satellites = 1;
             r->pdop = 9.9f, r->hdop = 9.9f, r->vdop = 9.9f;
             flags(r, 0x3F00);
         } },
        { "fix kind 2", {}, "$GPGSA,M,2", SENTENCE_GSA, [](FixRecord* r) {
             r->fixValid = 1, r->fix3d = 0;
             flags(r, FIX_VALIDITY | FIX_KIND);
         } },
        { "fix kind other than 1, 2, 3", {}, "$GPGSA,A,x", SENTENCE_GSA, [](FixRecord* r) {
             r->fixValid = 0, r->fix3d = 0;
             flags(r, FIX_VALIDITY | FIX_KIND);
         } },
        { "empty satellite list keeps the earlier count", { SAMPLE_GGA }, "$GPGSA,A,3,,,,,,,,,,,,,3.2,2.0,2.5",
            SENTENCE_GSA, [](FixRecord* r) {
                // An empty list delivers no count instead of 0, so the GGA's six remain and the
                // satellite bit 0x0800 is missing: 0x3F00 becomes 0x3700.
                r->fix3d = 1;
                r->pdop = 3.2f, r->hdop = 2.0f, r->vdop = 2.5f;
                flags(r, 0x3700);
            } },
        { "sentence cut inside the list still counts", {}, "$GPGSA,A,3,27,28", SENTENCE_GSA, [](FixRecord* r) {
             r->fixValid = 1, r->fix3d = 1, r->satellites = 2;
             flags(r, FIX_VALIDITY | FIX_KIND | FIX_SATELLITES);
         } },
        { "twelve satellites, empty fix kind", {}, "$GPGSA,A,,1,2,3,4,5,6,7,8,9,10,11,12,,,", SENTENCE_GSA,
            [](FixRecord* r) {
                r->satellites = 12;
                flags(r, FIX_SATELLITES);
            } },
        { "DOP beyond the float range becomes infinite", {}, "$GPGSA,A,3,,,,,,,,,,,,,1e300,-1e300,1e-300",
            SENTENCE_GSA, [](FixRecord* r) {
                r->fixValid = 1, r->fix3d = 1;
                // 1e300 is finite as a double but far above the largest float, about 3.4e38, and
                // 1e-300 is too small for one. This differs from the text "inf", which reads as 0.
                r->pdop = std::numeric_limits<float>::infinity();
                r->hdop = -std::numeric_limits<float>::infinity();
                r->vdop = 0.0f;
                flags(r, 0x3700);
            } },
    });
}

TEST(ParseSentence, LeavesTheRecordAloneWhenNothingIsParsed)
{
    // Cuts off the star and its two digits, so that a wrong checksum can be put behind an
    // otherwise intact sentence.
    const std::string rmcBody = std::string(SAMPLE_RMC).substr(0, std::string(SAMPLE_RMC).size() - 3);
    struct {
        const char* what;
        std::string sentence;
        int result;
    } cases[] = {
        { "bad checksum", rmcBody + "*58", SENTENCE_BAD_CHECKSUM },
        { "lower-case checksum", "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3f", SENTENCE_BAD_CHECKSUM },
        { "bad GGA checksum", "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*51",
            SENTENCE_BAD_CHECKSUM },
        { "GSV", "$GPGSV,3,1,12,27,70,100,45,28,50,200,40,10,30,300,35,29,20,050,30*7A", SENTENCE_OTHER },
        { "other talker", "$GNRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A", SENTENCE_OTHER },
        { "lower-case identifier", "$gprmc,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A",
            SENTENCE_OTHER },
        { "identifier cut short", "$GPRM", SENTENCE_OTHER },
        { "empty line", "", SENTENCE_OTHER },
        { "no dollar", "GPRMC,112911.000,A", SENTENCE_OTHER },
    };
    // The record starts with non-zero flags. From an empty mask, a parser that cleared
    // sentenceFlags for a rejected line would go unnoticed.
    FixRecord before = freshRecord();
    parseSentence(SAMPLE_GSA, &before);  // sentenceFlags now 0x3F00
    for (const auto& c : cases) {
        FixRecord record = before;
        EXPECT_EQ(parseSentence(c.sentence.c_str(), &record), c.result) << c.what;
        EXPECT_TRUE(record == before) << c.what;
        EXPECT_EQ(record.sentenceFlags, 0x3F00) << c.what;
    }
}

TEST(ParseSentence, ParsersCalledWithAnotherIdentifierStoreNothing)
{
    FixRecord record = freshRecord();
    parseSentence(SAMPLE_GSA, &record);
    FixRecord expected = record;
    // A parser called directly clears sentenceFlags before it gives up on a foreign identifier,
    // whereas parseSentence leaves the mask alone for lines it does not parse. Everything else
    // must still be as SAMPLE_GSA left it.
    expected.sentenceFlags = 0;
    parseRmc(SAMPLE_GGA, &record);
    EXPECT_TRUE(record == expected);
    parseGga(SAMPLE_GSA, &record);
    EXPECT_TRUE(record == expected);
    parseGsa(SAMPLE_RMC, &record);
    EXPECT_TRUE(record == expected);
}

TEST(ParseSentence, SeenFlagsCollectEverySentence)
{
    FixRecord record = freshRecord();
    for (const char* sentence : { SAMPLE_RMC, SAMPLE_GGA, SAMPLE_GSA })
        parseSentence(sentence, &record);
    EXPECT_EQ(record.seenFlags, 0x10F3 | 0x192F | 0x3F00);
    EXPECT_EQ(record.sentenceFlags, 0x3F00);
    // GSA was last: its satellites and HDOP stand.
    parseSentence("$GPGGA,,,,,,1,09,1.1", &record);
    // GGA and GSA both write satellites and HDOP, and whichever came last wins: 9 replaces the
    // GSA's 6, and 1.1 its 2.0.
    EXPECT_EQ(record.satellites, 9);
    EXPECT_EQ(record.hdop, 1.1f);
}

TEST(ParseSentence, OverlongFieldsAreCutWithoutOverrun)
{
    // Longer than the field buffer: only reachable by calling the parser with
    // more than a line, which must still stay inside the buffer.
    std::string longTime = "112911" + std::string(300, '9');
    FixRecord record = freshRecord();
    EXPECT_EQ(parseSentence(("$GPRMC," + longTime + ",A,4856.3328,N").c_str(), &record), SENTENCE_RMC);
    EXPECT_EQ(record.hour, 11);
    EXPECT_EQ(record.minute, 29);
    // Seconds take every digit after the first four, here "11" and a long run of nines, and
    // saturate. The part of the field beyond the buffer has to be skipped up to the comma, or the
    // status and latitude would be read from the wrong place.
    EXPECT_EQ(record.second, INT_MAX);
    EXPECT_EQ(record.latitude, SAMPLE_LATITUDE);  // the field after the long one is still found

    // Read in full, the minutes would be 1 and the latitude 48 + 1 / 60, about 48.0167. The
    // expected 48.0 shows that the last digit was cut off.
    std::string longLatitude = "48" + std::string(500, '0') + "1";
    parseSentence(("$GPGGA,," + longLatitude + ",N,,,1").c_str(), &record);
    EXPECT_EQ(record.latitude, 48.0);

    // Without a '*' there is no checksum to fail: each goes to its own parser.
    std::string commas(2000, ',');
    const std::pair<const char*, SentenceResult> byId[] = { { "$GPRMC", SENTENCE_RMC }, { "$GPGGA", SENTENCE_GGA },
        { "$GPGSA", SENTENCE_GSA } };
    for (const auto& [id, parsed] : byId)
        EXPECT_EQ(parseSentence((id + commas).c_str(), &record), parsed) << id;
}

TEST(ParseSentence, RandomGarbageNeverBreaksOut)
{
    // Runs under the sanitizers: any read or write outside the line or the
    // field buffer, or any undefined conversion, fails the test there.
    std::mt19937 random(20090830);
    // The byte \xff is negative where char is signed, which catches character tests that cannot
    // take such values. G and P are absent, so a line that starts from the bare "$" cannot grow
    // into a known identifier.
    const char alphabet[] = "0123456789.,*-+eEAVNSWMnax \xff";
    // Each id with what it gives once past the checksum test.
    const std::pair<const char*, SentenceResult> ids[] = { { "$GPRMC", SENTENCE_RMC }, { "$GPGGA", SENTENCE_GGA },
        { "$GPGSA", SENTENCE_GSA }, { "$GPGSV", SENTENCE_OTHER }, { "$", SENTENCE_OTHER } };
    // One record serves all rounds, so sentences also meet whatever validity and flags the garbage
    // before them left behind.
    FixRecord record = freshRecord();
    for (int i = 0; i < 20000; ++i) {
        const auto& [id, parsed] = ids[random() % 5];
        std::string line = id;
        std::size_t length = random() % 200;
        for (std::size_t k = 0; k < length; ++k)
            line += alphabet[random() % (sizeof alphabet - 1)];
        const int seen = record.seenFlags;
        const int delivered = record.sentenceFlags;
        SentenceResult result = parseSentence(line.c_str(), &record);
        if (result == SENTENCE_BAD_CHECKSUM || result == SENTENCE_OTHER) {
            // A line that is not parsed leaves the flags as they were.
            EXPECT_EQ(record.seenFlags, seen) << line;
            EXPECT_EQ(record.sentenceFlags, delivered) << line;
        }
        // A random '*' may fail the checksum on any identifier, so that result is accepted for
        // each. Otherwise the identifier alone decides, whatever follows it.
        if (result != SENTENCE_BAD_CHECKSUM) {
            EXPECT_EQ(result, parsed) << line;
        }
    }
}

} // namespace
