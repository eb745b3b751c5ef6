// The check that a logger is on the line, and the sentence it hands on.

#include "logger/logger_port.h"
#include "serial/serial_port.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int COM = 7;
constexpr int READ_TIMEOUT_MS = 100;

class WaitForNmea : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line_.open(COM, READ_TIMEOUT_MS));
    }

    // Has to stay the first member: link_ and port_ are bound to parts of it, and members are
    // initialised in the order of their declaration.
    PortOnPty line_;
    PtyLink& link_ = line_.link();
    SerialPort& port_ = line_.port();
};

TEST_F(WaitForNmea, GivesTheFirstSentenceFromItsDollarToBeforeItsLineEnd)
{
    const std::string rmc = "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57";
    // 207 characters in all: the 7 of the header and 200 digits.
    const std::string longLine = "$GPGSV," + std::string(200, '5');
    struct {
        const char* what;
        std::string bytes;
        bool found;
        std::string sentence;
    } cases[] = {
        { "the first of two sentences", rmc + "\r\n$GPGGA,1*00\r\n", true, rmc },
        { "noise before the '$' is not part of it", "\x07xyz" + rmc + "\r\n", true, rmc },
        { "a line feed alone ends it", "$GPGSA,A,3\n", true, "$GPGSA,A,3" },
        { "a carriage return inside is dropped", "$GP\rGGA,1\r\n", true, "$GPGGA,1" },
        { "a long line: the sentence keeps its first characters", longLine + "\r\n", true,
            longLine.substr(0, NMEA_SENTENCE_KEEP) },
                { "a silent line", "", false, "" },
        { "bytes without '$'", "GPRMC,1\r\n", false, "" },
    };
    for (const auto& c : cases) {
        // A case may leave bytes unread, such as the GGA after the first RMC; without this the
        // next case could find them.
        discardInput(port_);
        ASSERT_TRUE(link_.writeAll(c.bytes, 1000)) << c.what;
        // Filled beforehand, so that the cases without a sentence show that waitForNmea empties
        // the string rather than leaving it alone.
        std::string sentence = "left from before";
        EXPECT_EQ(waitForNmea(port_, &sentence), c.found) << c.what;
        EXPECT_EQ(sentence, c.sentence) << c.what;
    }
    // A sentence cut off by silence is no proof of a logger.
    discardInput(port_);
    // No line end follows, so only the read time-out can end this wait.
    ASSERT_TRUE(link_.writeAll("$GPRMC,1129", 1000));
    EXPECT_FALSE(waitForNmea(port_));
}

TEST_F(WaitForNmea, WorksWithoutASentenceToFill)
{
    // Same kind of line as above, but the caller wants only the yes or no.
    ASSERT_TRUE(link_.writeAll("$GPGSA,A,3\r\n", 1000));
    EXPECT_TRUE(waitForNmea(port_));
}

} // namespace
