// The sentences read into values of their own, the live view's rules over
// them, and the record that stores what they deliver.
#include "nmea/fix_values.h"
#include "nmea/sentence_parsers.h"
#include "nmea/sentences.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A coordinate keeps its size and its sign apart. That lets a sentence hold a hemisphere letter
// whose number is missing, which a signed number could not express.
const Coordinate SAMPLE_NORTH { SAMPLE_LATITUDE, false };
const Coordinate SAMPLE_EAST { SAMPLE_LONGITUDE, false };

TEST(ReadSentence, Rmc)
{
    RmcSentence sample;
    sample.time = FixTime { 11, 29, 11 };
    sample.status = 'A';
    sample.latitude = SAMPLE_NORTH;
    sample.longitude = SAMPLE_EAST;
    sample.speedKnots = 35.75;
    sample.course = 108.51;
    // FixDate runs year, month, day, the reverse of the sentence: 050807 becomes 2007, 8, 5.
    sample.date = FixDate { 2007, 8, 5 };

    RmcSentence southWestVoid = sample;
    // Reading does not judge: a void sentence keeps its position, speed and course here. Leaving
    // them out is the job of rmcValues.
    southWestVoid.status = 'V';
    southWestVoid.latitude.negative = true;
    southWestVoid.longitude.negative = true;

    RmcSentence shortFields;  // time and date under six characters, one-digit latitude, two-digit longitude
    shortFields.status = 'A';
    // The number is dropped for being too short, but its letter is still recorded, so negative is
    // true beside an empty value.
    shortFields.latitude.negative = true;
    shortFields.longitude.negative = true;

    // Serves two rows: a sentence that simply stops and one cut by a star. In the second, the
    // latitude behind the star must not be read.
    RmcSentence upToStatus;
    upToStatus.time = FixTime { 11, 29, 11 };
    upToStatus.status = 'A';

    RmcSentence wholeDegrees;
    wholeDegrees.latitude = Coordinate { 48.0, true };
    wholeDegrees.longitude = Coordinate { 11.0, false };

    // An empty optional means "not this kind of sentence". It differs from an RmcSentence whose
    // fields are all empty, which a bare identifier would give.
    struct {
        const char* what;
        std::string sentence;
        std::optional<RmcSentence> expected;
    } cases[] = {
        { "sample", SAMPLE_RMC, sample },
        { "void, south and west: read as sent", "$GPRMC,112911.000,V,4856.3328,S,01146.8259,W,35.75,108.51,050807",
            southWestVoid },
        { "fields too short stay empty; their letters are still read", "$GPRMC,11291,A,4,S,01,W,,,05080",
            shortFields },
        { "a star ends the sentence", "$GPRMC,112911.000,A*,4856.3328,N", upToStatus },
        { "missing fields are empty", "$GPRMC,112911.000,A", upToStatus },
        { "two and three degree digits alone are whole degrees", "$GPRMC,,,48,S,011,E", wholeDegrees },
        { "another identifier", SAMPLE_GGA, std::nullopt },
        { "identifier cut short", "$GPRM,112911.000", std::nullopt },
        { "empty line", "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(readRmc(c.sentence.c_str()) == c.expected) << c.what;
}

TEST(ReadSentence, Gga)
{
    GgaSentence sample;
    sample.time = FixTime { 11, 29, 11 };
    sample.latitude = SAMPLE_NORTH;
    sample.longitude = SAMPLE_EAST;
    // Quality and units are kept as the characters sent; what they mean for the position and
    // heights is decided later, in ggaValues.
    sample.quality = '1';
    sample.satellites = 6;
    sample.hdop = 2.0f;
    sample.altitude = 353.1;
    sample.altitudeUnit = 'M';
    sample.separation = 47.5;
    sample.separationUnit = 'M';

    // A unit without a number is kept as it stands, so readGga does not tie the two fields
    // together.
    GgaSentence noHeights = sample;  // empty height fields, units still there
    noHeights.altitude.reset();
    noHeights.separation.reset();

    GgaSentence lettersOnly;  // hemisphere letters of empty positions, quality '6'
    lettersOnly.latitude.negative = true;
    lettersOnly.longitude.negative = true;
    lettersOnly.quality = '6';

    struct {
        const char* what;
        std::string sentence;
        std::optional<GgaSentence> expected;
    } cases[] = {
        { "sample", SAMPLE_GGA, sample },
        { "empty heights", "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,,M,,M,,0000", noHeights },
        { "letters without positions", "$GPGGA,,,S,,W,6", lettersOnly },
        { "another identifier", SAMPLE_RMC, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(readGga(c.sentence.c_str()) == c.expected) << c.what;
}

TEST(ReadSentence, Gsa)
{
    GsaSentence sample;
    sample.fixKind = '3';
    sample.satellitesListed = 6;
    sample.pdop = 3.2f;
    sample.hdop = 2.0f;
    sample.vdop = 2.5f;

    GsaSentence twelveNoKind;
    // Twelve is the full list. The three fields behind it are the DOPs, and being empty they must
    // neither be counted nor delivered as 0.
    twelveNoKind.satellitesListed = 12;

    GsaSentence cutInList;
    cutInList.fixKind = '2';
    // The list "27,,28" has a gap: filled places are counted, not the places up to the last one.
    cutInList.satellitesListed = 2;

    struct {
        const char* what;
        std::string sentence;
        std::optional<GsaSentence> expected;
    } cases[] = {
        { "sample", SAMPLE_GSA, sample },
        { "twelve satellites, no kind, no DOPs", "$GPGSA,A,,1,2,3,4,5,6,7,8,9,10,11,12,,,", twelveNoKind },
        { "cut inside the list", "$GPGSA,M,2,27,,28", cutInList },
        { "another identifier", SAMPLE_RMC, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(readGsa(c.sentence.c_str()) == c.expected) << c.what;
}

// The rules: which of a sentence's fields the live view takes.
TEST(FixValuesOfASentence, RmcTakesThePositionOnlyWhileActive)
{
    // Each member of FixValues can be absent, and absent means that the sentence said nothing
    // about it. This is why fixValid = false and an unset fixValid are different expectations
    // below.
    FixValues rmcSample;
    rmcSample.time = FixTime { 11, 29, 11 };
    rmcSample.date = FixDate { 2007, 8, 5 };
    rmcSample.fixValid = true;
    rmcSample.latitude = SAMPLE_LATITUDE;
    rmcSample.longitude = SAMPLE_LONGITUDE;
    // The sentence gives 35.75 knots, which RmcSentence holds unchanged as speedKnots; the speed
    // expected here is SAMPLE_SPEED, the value the record stores too.
    rmcSample.speed = SAMPLE_SPEED;
    rmcSample.course = 108.51;

    FixValues rmcVoid;  // status V: time, date and the validity only
    rmcVoid.time = rmcSample.time;
    rmcVoid.date = rmcSample.date;
    rmcVoid.fixValid = false;

    FixValues rmcNoStatus = rmcVoid;
    // Without a status the sentence makes no statement on validity, so a value known from before
    // survives. The position is still withheld, as it needs an A.
    rmcNoStatus.fixValid.reset();

    const std::string rmcVoidText = withChecksum("$GPRMC,112911.000,V,4856.3328,N,01146.8259,E,35.75,108.51,050807");
    const std::string rmcNoStatusText = withChecksum("$GPRMC,112911.000,,4856.3328,N,01146.8259,E,35.75,108.51,050807");
    struct {
        const char* what;
        std::string sentence;
        FixValues expected;
    } rmcCases[] = {
        { "RMC sample", SAMPLE_RMC, rmcSample },
        { "RMC void", rmcVoidText, rmcVoid },
        { "RMC without status", rmcNoStatusText, rmcNoStatus },
    };
    // The result of readRmc is dereferenced unchecked, so each row must hold an RMC sentence;
    // another identifier would give an empty optional.
    for (const auto& c : rmcCases)
        EXPECT_TRUE(rmcValues(*readRmc(c.sentence.c_str())) == c.expected) << c.what;
}

TEST(FixValuesOfASentence, GgaFollowsTheQualityAndTheUnits)
{
    FixValues ggaSample;
    ggaSample.time = FixTime { 11, 29, 11 };
    ggaSample.latitude = SAMPLE_LATITUDE;
    ggaSample.longitude = SAMPLE_LONGITUDE;
    ggaSample.fixValid = true;
    ggaSample.satellites = 6;
    ggaSample.hdop = 2.0f;
    ggaSample.altitude = 353.1;
    ggaSample.geoidSeparation = 47.5;

    FixValues ggaNoFix = ggaSample;  // quality 0: no position, no height
    ggaNoFix.fixValid = false;
    // The separation stays in, as it does not depend on the fix.
    ggaNoFix.latitude.reset(), ggaNoFix.longitude.reset(), ggaNoFix.altitude.reset();

    FixValues ggaNoQuality = ggaNoFix;
    ggaNoQuality.fixValid.reset();
    FixValues ggaNoQualityValidBefore = ggaNoQuality;
    // Without a quality the sentence cannot vouch for its altitude, so validBefore decides: 353.1
    // is delivered if the last known state was valid, and withheld otherwise. The position is
    // withheld both times.
    ggaNoQualityValidBefore.altitude = 353.1;

    FixValues ggaEmptyHeights = ggaSample;
    ggaEmptyHeights.altitude.reset(), ggaEmptyHeights.geoidSeparation.reset();

    FixValues ggaFeet = ggaSample;  // heights in another unit, or without one
    ggaFeet.altitude.reset(), ggaFeet.geoidSeparation.reset();

    const char* body = "$GPGGA,112911.000,4856.3328,N,01146.8259,E,";
    struct {
        const char* what;
        std::string sentence;
        // The validity known before this sentence. The row with quality 0 passes true to show that
        // the sentence's own quality takes precedence over it.
        bool validBefore;
        FixValues expected;
    } ggaCases[] = {
        { "GGA sample", SAMPLE_GGA, false, ggaSample },
        { "GGA quality 0", std::string(body) + "0,06,2.0,353.1,M,47.5,M", true, ggaNoFix },
        { "GGA without quality, no fix before", std::string(body) + ",06,2.0,353.1,M,47.5,M", false, ggaNoQuality },
        { "GGA without quality, valid before", std::string(body) + ",06,2.0,353.1,M,47.5,M", true,
            ggaNoQualityValidBefore },
        { "GGA empty heights deliver none", std::string(body) + "1,06,2.0,,M,,M", true, ggaEmptyHeights },
        { "GGA heights in feet", std::string(body) + "1,06,2.0,353.1,F,47.5,F", true, ggaFeet },
        { "GGA heights without units", std::string(body) + "1,06,2.0,353.1,,47.5,", true, ggaFeet },
    };
    for (const auto& c : ggaCases)
        EXPECT_TRUE(ggaValues(*readGga(c.sentence.c_str()), c.validBefore) == c.expected) << c.what;
}

TEST(FixValuesOfASentence, GsaGivesTheKindAndCountsOnlyAListedSatellite)
{
    FixValues gsaSample;
    gsaSample.fixValid = true, gsaSample.fix3d = true, gsaSample.satellites = 6;
    gsaSample.pdop = 3.2f, gsaSample.hdop = 2.0f, gsaSample.vdop = 2.5f;
    // Serves two rows, kind 1 and the unknown kind x, since anything sent other than 2 or 3 counts
    // as no fix. satellites stays unset: an empty list is no statement, not a count of 0.
    FixValues gsaNone;
    gsaNone.fixValid = false, gsaNone.fix3d = false;
    FixValues gsa2d;
    gsa2d.fixValid = true, gsa2d.fix3d = false;
    struct {
        const char* what;
        std::string sentence;
        FixValues expected;
    } gsaCases[] = {
        { "GSA sample", SAMPLE_GSA, gsaSample },
        { "GSA kind 1, no satellites listed", "$GPGSA,A,1,,,", gsaNone },
        { "GSA kind 2", "$GPGSA,A,2", gsa2d },
        { "GSA unknown kind", "$GPGSA,A,x", gsaNone },
        { "GSA empty", "$GPGSA", FixValues {} },
    };
    for (const auto& c : gsaCases)
        EXPECT_TRUE(gsaValues(*readGsa(c.sentence.c_str())) == c.expected) << c.what;
}

TEST(TakeFixValues, AnEmptyFieldLeavesTheLastDeliveredValue)
{
    // The receiver of the field report: a GGA with quality 1 and an empty
    // altitude after one with "353.1,M". The record writes 0 there (its texts
    // go by the bit, which stays clear); the latest values keep the height.
    FixRecord record = freshRecord();
    // Holds the newest value of each kind across sentences, whereas delivered is filled anew by
    // each parse and must be taken over before the next one.
    FixValues latest;
    FixValues delivered;
    parseSentence(SAMPLE_GGA, &record, &delivered);
    takeFixValues(&latest, delivered);
    parseSentence("$GPGGA,112912.000,4856.3328,N,01146.8259,E,1,07,,,M", &record, &delivered);
    takeFixValues(&latest, delivered);
    EXPECT_EQ(record.altitude, 0.0);
    EXPECT_EQ(record.sentenceFlags & FIX_ALTITUDE, 0);
    // The second sentence leaves altitude and HDOP empty, so 353.1 and 2.0 remain from the first,
    // while satellites and time move on to 7 and 11:29:12.
    EXPECT_EQ(latest.altitude, 353.1);
    EXPECT_EQ(latest.satellites, 7);
    EXPECT_EQ(latest.hdop, 2.0f);
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(latest.time, (FixTime { 11, 29, 12 }));

    // Nothing delivered, nothing known.
    FixValues none;
    takeFixValues(&none, FixValues {});
    EXPECT_TRUE(none == FixValues {});
}

TEST(DeliveredValues, AreNothingForALineNotParsed)
{
    FixRecord record = freshRecord();
    FixValues delivered;
    parseSentence(SAMPLE_RMC, &record, &delivered);
    // Makes sure there is something to clear. If delivered were empty already, the loop below
    // would pass without proving anything.
    ASSERT_TRUE(delivered.latitude.has_value());
    // Cuts off the two checksum digits but keeps the star, so 00 takes their place.
    const std::string badSum = std::string(SAMPLE_GSA).substr(0, std::string(SAMPLE_GSA).size() - 2) + "00";
    for (const std::string& line : { badSum, std::string("$GPGSV,1,1,00"), std::string() }) {
        parseSentence(line.c_str(), &record, &delivered);
        // The values are emptied for a rejected line, unlike the record, which keeps its flags. A
        // caller may therefore pass delivered on after every line without repeating old values.
        EXPECT_TRUE(delivered == FixValues {}) << line;
    }
}

// One value of the record beside its delivered value and flag bit.
template <typename T, typename F>
void expectStored(const std::optional<T>& delivered, F stored, int flag, const FixRecord& r, const std::string& line)
{
    // Checks one direction, from the delivered value to the record; an absent value is skipped
    // here, and the caller looks for bits without a value itself. The cast brings the delivered
    // value to the type of the record's field, so the two compare alike.
    if (delivered) {
        EXPECT_EQ(static_cast<F>(*delivered), stored) << line;
        EXPECT_NE(r.sentenceFlags & flag, 0) << line;
    }
}

TEST(DeliveredValues, AreInTheRecordWithTheirBits)
{
    // Random sentences of plausible fields: whatever a sentence delivers is in
    // the record with its bit, and a bit without a delivered value is only
    // the record's old way with a height sent without its unit.
    std::mt19937 random(20261217);
    // There is no '*' among the pieces, so no line can fail its checksum and each one reaches its
    // parser. The empty string stands twice to make empty fields more frequent.
    const char* const pieces[] = { "", "", "1", "6", "0", "A", "V", "M", "F", "S", "W", "N", "E", "48", "011",
        "4856.3328", "01146.8259", "112911.000", "050807", "353.1", "-12.5", "2.0", "12", "x" };
    const char* const ids[] = { "$GPRMC", "$GPGGA", "$GPGSA" };
    FixRecord record = freshRecord();
    for (int i = 0; i < 5000; ++i) {
        std::string line = ids[random() % 3];
        // Appends 0 to 18 fields, so lines stop anywhere in the sentence or run past its end; GSA,
        // the longest of the three, has 17.
        for (std::size_t k = random() % 19; k > 0; --k)
            line += std::string(",") + pieces[random() % (sizeof pieces / sizeof *pieces)];
        FixValues d;
        ASSERT_NE(parseSentence(line.c_str(), &record, &d), SENTENCE_OTHER) << line;
        const FixRecord& r = record;
        expectStored(d.latitude, r.latitude, FIX_LATITUDE, r, line);
        expectStored(d.longitude, r.longitude, FIX_LONGITUDE, r, line);
        expectStored(d.altitude, r.altitude, FIX_ALTITUDE, r, line);
        expectStored(d.geoidSeparation, r.geoidSeparation, FIX_GEOID_SEPARATION, r, line);
        expectStored(d.course, r.course, FIX_COURSE, r, line);
        expectStored(d.speed, r.speed, FIX_SPEED, r, line);
        expectStored(d.hdop, r.hdop, FIX_HDOP, r, line);
        expectStored(d.vdop, r.vdop, FIX_VDOP, r, line);
        expectStored(d.pdop, r.pdop, FIX_PDOP, r, line);
        expectStored(d.satellites, r.satellites, FIX_SATELLITES, r, line);
        expectStored(d.fixValid, r.fixValid, FIX_VALIDITY, r, line);
        expectStored(d.fix3d, r.fix3d, FIX_KIND, r, line);
        // Date and time are three numbers under one bit each, so they are compared here and not
        // through expectStored. Their bits are covered by the mask below.
        if (d.date)
            EXPECT_TRUE(r.year == d.date->year && r.month == d.date->month && r.day == d.date->day) << line;
        if (d.time)
            EXPECT_TRUE(r.hour == d.time->hour && r.minute == d.time->minute && r.second == d.time->second) << line;
        // Rebuilds the mask that the delivered values alone would give, one bit for each value
        // present.
        const int deliveredBits = (d.latitude ? FIX_LATITUDE : 0) | (d.longitude ? FIX_LONGITUDE : 0)
            | (d.altitude ? FIX_ALTITUDE : 0) | (d.geoidSeparation ? FIX_GEOID_SEPARATION : 0)
            | (d.date ? FIX_DATE : 0) | (d.time ? FIX_TIME : 0) | (d.course ? FIX_COURSE : 0)
            | (d.speed ? FIX_SPEED : 0) | (d.hdop ? FIX_HDOP : 0) | (d.vdop ? FIX_VDOP : 0) | (d.pdop ? FIX_PDOP : 0)
            | (d.satellites ? FIX_SATELLITES : 0) | (d.fixValid ? FIX_VALIDITY : 0) | (d.fix3d ? FIX_KIND : 0);
        // Bits that the record claims although nothing was delivered. With "353.1" and an empty
        // unit, for example, FIX_ALTITUDE is set while d.altitude is empty.
        const int extraBits = r.sentenceFlags & ~deliveredBits;
        EXPECT_EQ(extraBits & ~(FIX_ALTITUDE | FIX_GEOID_SEPARATION), 0) << line;
        if (extraBits != 0) {
            // Reads the same line again for its raw fields, as the delivered values no longer show
            // why a height is absent. The number must be there and its unit missing; a unit such
            // as F would have to clear the bit.
            std::optional<GgaSentence> gga = readGga(line.c_str());
            ASSERT_TRUE(gga.has_value()) << line;
            if (extraBits & FIX_ALTITUDE)
                EXPECT_TRUE(gga->altitude && !gga->altitudeUnit) << line;
            if (extraBits & FIX_GEOID_SEPARATION)
                EXPECT_TRUE(gga->separation && !gga->separationUnit) << line;
        }
    }
}

} // namespace
