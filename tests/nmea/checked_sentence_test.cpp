// The test that tells a GPS receiver's line from other talkers: a sentence
// whose checksum matches.
#include "nmea/sentence_framing.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <string>

TEST(IsCheckedSentence, WantsASentenceWithAMatchingChecksum)
{
    struct Case {
        std::string line;
        bool checked;
    } cases[] = {
        { SAMPLE_RMC, true },
        { SAMPLE_GSA, true },
        { withChecksum("$PSRF,1"), true },
        { std::string(SAMPLE_GSA).substr(0, std::string(SAMPLE_GSA).size() - 2) + "3E", false },  // wrong sum
        { "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3f", false },  // lower-case digit
        { "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3G", false },  // no hex digit
        { "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5", false },     // no checksum at all
        { "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F7", false }, // text after the sum
        { "$*00", false },                                               // nothing in it
        { withChecksum("$gprmc,1"), false },                             // not an address
        { withChecksum("$GP\x01" "RMC,1"), false },                      // control character
        { withChecksum("$GPRMC," + std::string(72, 'A')), true },        // the longest sentence, 82 characters
        { withChecksum("$GPRMC," + std::string(73, 'A')), false },       // longer than any sentence
        { "GPRMC,1*00", false },                                         // no '$'
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCheckedSentence(c.line), c.checked) << c.line;
}
