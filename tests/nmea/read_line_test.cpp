// How the live view cuts the port's bytes into lines, on a pseudo-terminal.
#include "nmea/live_sentence_loop.h"
#include "nmea/sentence_parsers.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int COM = 7;
constexpr int TIMEOUT_MS = 100;

// The pseudo-terminal's slave linked as COM7 into a port folder.
class LinePort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line_.open(COM, TIMEOUT_MS));
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(link_.master(), bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    std::string readLine()
    {
        char line[NMEA_LINE_MAX + 1];
        std::fill(line, line + sizeof line, '#');
        readNmeaLine(port_, line, [this] { return running_; });
        return line;
    }

    PortOnPty line_;
    PtyLink& link_ = line_.link();
    SerialPort& port_ = line_.port();
    bool running_ = true;
};

TEST_F(LinePort, CutsTheInputIntoLines)
{
    const std::string longBody = "$GPRMC," + std::string(150, '7');
    struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;  // then the line runs dry: one empty line
    } cases[] = {
        { "carriage return ends the line, junk before '$' and the line feed are dropped",
            "junk\r\n$GPGSA,A,3*3F\r\n$GPGGA,1\r\n", { "$GPGSA,A,3*3F", "$GPGGA,1" } },
        { "a line feed alone is an ordinary character",
            "$GPRMC,1\n$GPGGA," + std::string(130, '2') + "\r\n",
            { ("$GPRMC,1\n$GPGGA," + std::string(130, '2')).substr(0, NMEA_LINE_MAX) } },
        { "126 characters end the line; the rest waits for the next '$'",
            longBody + "\r\n$GPGSA,A,2\r\n", { longBody.substr(0, NMEA_LINE_MAX), "$GPGSA,A,2" } },
        { "exactly 126 characters and its carriage return", std::string("$") + std::string(125, 'x') + "\r\n",
            { std::string("$") + std::string(125, 'x') } },
        { "a time-out inside a line ends it", "$GPRMC,1129", { "$GPRMC,1129" } },
        { "a '$' inside a line is kept", "$GP$RMC\r\n", { "$GP$RMC" } },
        { "silence gives an empty line", "", {} },
    };
    for (const auto& c : cases) {
        send(c.bytes);
        for (const std::string& expected : c.lines)
            EXPECT_EQ(readLine(), expected) << c.what;
        EXPECT_EQ(readLine(), "") << c.what << ": after the lines";
    }
}

TEST_F(LinePort, AfterStopAStreamWithoutDollarEndsTheWait)
{
    // A line that never falls silent and never sends '$' must not hold the
    // view after "GPS Stop"; while running, the wait goes on to the '$'.
    const std::string noise(300, 'x');
    send(noise + "$GPGSA,A,3\r\n");
    EXPECT_EQ(readLine(), "$GPGSA,A,3");

    running_ = false;
    send(noise + "$GPGSA,A,3\r\n");
    EXPECT_EQ(readLine(), "");  // 127 bytes discarded
    EXPECT_EQ(readLine(), "");  // 127 more
    EXPECT_EQ(readLine(), "$GPGSA,A,3");  // 46 left before the '$'
    // A sentence that follows soon after the stop is still read whole.
    send(std::string(20, 'x') + "$GPGGA,2\r\n");
    EXPECT_EQ(readLine(), "$GPGGA,2");
    EXPECT_EQ(readLine(), "");
}

TEST_F(LinePort, OnlyALineEndedByItsCarriageReturnPassesWithoutAChecksum)
{
    // A fragment cut short by a time-out would read "...,A,48" as 48 degrees.
    struct {
        const char* what;
        std::string bytes;
        SentenceResult kind;  // what the loop hands on for the line
        bool positionTaken;
    } cases[] = {
        { "whole line without checksum", "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,0.0,0.0,050807\r\n",
            SENTENCE_RMC, true },
        { "fragment without checksum", "$GPRMC,112911.000,A,48", SENTENCE_OTHER, false },
        { "fragment with its checksum", "$GPGSA,A,3*30", SENTENCE_GSA, false },
        { "fragment whose checksum fails", "$GPRMC,112911.000,A,4856.3328,N*00", SENTENCE_BAD_CHECKSUM, false },
    };
    for (const auto& c : cases) {
        send(c.bytes);
        FixRecord record;
        initFixRecord(&record);
        const FixRecord before = record;
        int lines = 0;
        SentenceResult kind = SENTENCE_OTHER;
        liveSentenceLoop(port_, &record, [&] { return lines == 0; },
            [&](const char*, SentenceResult parsed, const FixRecord&, const FixValues&) {
                kind = parsed;
                ++lines;
            });
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(record.latitude != before.latitude, c.positionTaken) << c.what;
        discardInput(port_);
    }
}

} // namespace
