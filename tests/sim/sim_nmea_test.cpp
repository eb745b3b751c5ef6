// The simulator's NMEA output, read over its pseudo-terminal.

#include "sim_line.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

// Cuts text at each CR LF and puts the unfinished tail into rest. "a\r\nb\r\nc" gives the lines
// "a" and "b" and the rest "c". A timed read can stop in mid-sentence, and the tail must not be
// checked as a whole one.
std::vector<std::string> splitCrLf(const std::string& text, std::string* rest)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    *rest = text.substr(start);
    return lines;
}

// Seconds of the day in the time field of a $GPRMC sentence (hhmmss.sss).
double rmcSeconds(const std::string& sentence)
{
    // The time field starts at 7, just after "$GPRMC,".
    std::string field = sentence.substr(7, sentence.find(',', 7) - 7);
    // 123519.000 gives 12 * 3600 + 35 * 60 + 19 = 45319.
    return std::atoi(field.substr(0, 2).c_str()) * 3600 + std::atoi(field.substr(2, 2).c_str()) * 60
        + std::atof(field.substr(4).c_str());
}

double secondsBetween(double earlier, double later)
{
    // A later time that is smaller means midnight has passed. From 86399 to 1 is 1 + 86400 - 86399
    // = 2 seconds. The result is never negative for two times of day.
    return later >= earlier ? later - earlier : later + 86400 - earlier;
}

TEST(SimNmea, CyclesAreWholeCheckedSentencesAndAReopenedPortGetsNoStaleData)
{
    TempDir dir;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(dir.path(), 6, { "--nmea-rate", "20" }));
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));

    std::string rest;
    std::vector<std::string> sentences = splitCrLf(line.readFor(400), &rest);
    ASSERT_GE(sentences.size(), 10u);
    std::vector<std::string> kinds;
    double lastRmc = -1;
    for (const std::string& sentence : sentences) {
        EXPECT_TRUE(nmeaChecksumValid(sentence)) << sentence;
        kinds.push_back(sentence.substr(0, 6));
        if (kinds.back() == "$GPRMC")
            lastRmc = rmcSeconds(sentence);
    }
    // The port's first byte is the start of a cycle, and cycles come whole.
    std::vector<std::string> cycle { "$GPRMC", "$GPGGA", "$GPGSA", "$GPGSV", "$GPGSV" };
    for (std::size_t i = 0; i + 5 <= kinds.size(); i += 5)
        EXPECT_EQ(std::vector<std::string>(kinds.begin() + i, kinds.begin() + i + 5), cycle) << "cycle at " << i;

    // Cycles the holder left unread are gone once it closes. A pseudo-terminal
    // tells the simulator of the close only when it next runs, so the new
    // holder gives it that moment before it reads: unflushed cycles would
    // still be waiting then.
    usleep(300 * 1000);
    line.close();
    ASSERT_TRUE(line.open(dir.file("COM6")));
    usleep(200 * 1000);
    std::string first = line.readLine(1000);
    ASSERT_EQ(first.compare(0, 7, "$GPRMC,"), 0) << first;
    EXPECT_GE(secondsBetween(lastRmc, rmcSeconds(first)), 0.25);

    // Nothing is sent for a closed port.
    lastRmc = rmcSeconds(first);
    line.close();
    usleep(600 * 1000);
    ASSERT_TRUE(line.open(dir.file("COM6")));
    first = line.readLine(1000);
    ASSERT_EQ(first.compare(0, 7, "$GPRMC,"), 0) << first;
    EXPECT_GE(secondsBetween(lastRmc, rmcSeconds(first)), 0.55);
    EXPECT_LT(secondsBetween(lastRmc, rmcSeconds(first)), 60.0);
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(SimNmea, SentencesFileIsSentAsTheCycleUntilTheCycleLimit)
{
    TempDir dir;
    // The blank line is dropped, and both kinds of line end go out as CR LF. The checksum is
    // passed on as written and is not computed again.
    writeFile(dir.file("cycle.txt"), "$GPGGA,1*00\n\n$GPRMC,2\r\n");
    LoggerSim sim;
    ASSERT_TRUE(sim.start(dir.path(), 3,
        { "--sentences", dir.file("cycle.txt"), "--nmea-rate", "20", "--nmea-cycles", "2" }));
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM3")));
    // Two cycles of two sentences make the four lines. Reading for 500 ms, far longer than two
    // cycles at this rate need, shows that no third one follows.
    EXPECT_EQ(line.readFor(500), "$GPGGA,1*00\r\n$GPRMC,2\r\n$GPGGA,1*00\r\n$GPRMC,2\r\n");
    // Silent now, but still answering.
    ASSERT_TRUE(line.send("@AL,05,09\n"));
    EXPECT_EQ(line.readFor(300), "@AL,05,09,0\r\n");
}

TEST(SimNmea, SilentAndGarbageLoggersNeverAnswer)
{
    struct Case {
        const char* option;
        bool sendsBytes;
    };
    // Each option gets its own simulator and folder, so nothing carries over between the two.
    for (const Case& c : { Case { "--silent", false }, Case { "--garbage", true } }) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(dir.path(), 6, { c.option, "--nmea-rate", "20" }));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        std::string before = line.readFor(300);
        // Sent in one write: a login and a pointer query, each of which a working logger would
        // answer.
        ASSERT_TRUE(line.send("@AL\n@AL,05,02\n"));
        std::string after = line.readFor(300);
        EXPECT_EQ(!before.empty() && !after.empty(), c.sendsBytes);
        // Without a '$' nothing in the garbage can be taken for the start of an NMEA sentence.
        EXPECT_EQ((before + after).find('$'), std::string::npos);
        EXPECT_EQ(after.find("LoginOK"), std::string::npos);
        EXPECT_EQ(after.find("@AL,05,02,"), std::string::npos);
    }
}

} // namespace
