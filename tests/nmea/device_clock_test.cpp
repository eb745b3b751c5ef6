// The receiver's clock from its RMC: one sentence, and read off a line on a
// pseudo-terminal within a bounded wait.

#include "nmea/device_clock.h"
#include "platform/utc_calendar.h"
#include "serial/serial_port.h"
#include "tests/nmea/nmea_samples.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int COM = 7;
constexpr int READ_TIMEOUT_MS = 100;
// Upper bound for a wait that should end at its limit: generous, as the
// machine may be busy; a wait that ignores its limit runs far past it.
constexpr int WAIT_SLACK_MS = 1500;

// The sample RMC: 2007-08-05 11:29:11 UTC.
const std::int64_t SAMPLE_RMC_SECONDS = utcSecondsOf(2007, 8, 5, 11, 29, 11);

// The checksum is computed over the given time and date, so a refusal of such a sentence comes
// from its fields and not from its sum.
std::string rmcAt(const char* time, const char* date)
{
    return withChecksum(std::string("$GPRMC,") + time + ",A,4856.3328,N,01146.8259,E,35.75,108.51," + date + ",,,A");
}

TEST(DeviceClockOf, OnlyAChecksummedRmcWithARealDateAndTimeGivesTheClock)
{
    std::string badSum = SAMPLE_RMC;
    // Swaps the last digit for another valid one: '0' becomes '1', anything else becomes '0'. The
    // sentence stays well formed and only the sum is wrong.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    struct {
        const char* what;
        std::string sentence;
        // Empty where the sentence must give no clock at all, as opposed to a clock of 0 seconds.
        std::optional<std::int64_t> seconds;
    } cases[] = {
        { "the sample RMC", SAMPLE_RMC, SAMPLE_RMC_SECONDS },
        { "an RMC just before midnight at the end of a leap February", rmcAt("235959.000", "290224"),
            utcSecondsOf(2024, 2, 29, 23, 59, 59) },
        { "a GGA carries no date", SAMPLE_GGA, std::nullopt },
        { "a wrong checksum", badSum, std::nullopt },
        { "no date", rmcAt("112911.000", ""), std::nullopt },
        { "no time", rmcAt("", "050807"), std::nullopt },
        { "the 31st of February", rmcAt("112911.000", "310207"), std::nullopt },
        { "hour 24", rmcAt("240000.000", "050807"), std::nullopt },
        { "an empty line", "", std::nullopt },
        { "text without '$'", "GPRMC,112911.000,A", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceClockOf(c.sentence.c_str()), c.seconds) << c.what;
}

// The pseudo-terminal's slave opened as COM7 with short read time-outs.
class DeviceClockLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line_.open(COM, READ_TIMEOUT_MS));
    }
    // ASSERT_TRUE returns from this helper only: after a failed write the calling test runs on,
    // with the failure recorded.
    void send(const std::string& bytes) { ASSERT_TRUE(link_.writeAll(bytes, 1000)); }

    // readDeviceClock with maxWaitMs, and how long it took.
    std::optional<std::int64_t> readTimed(int maxWaitMs, long long* elapsedMs)
    {
        // The steady clock does not jump when the system time is set, so the measured span is the
        // real one.
        auto start = std::chrono::steady_clock::now();
        std::optional<std::int64_t> clock = readDeviceClock(port_, maxWaitMs);
        *elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return clock;
    }

    // Declared before the two references, which are bound to what it owns.
    PortOnPty line_;
    PtyLink& link_ = line_.link();
    SerialPort& port_ = line_.port();
};

TEST_F(DeviceClockLine, TheFirstGoodRmcOnTheLineGivesTheClock)
{
    std::string badSum = SAMPLE_RMC;
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    // A second good RMC with a date of its own, so that the result tells which sentence on the
    // line was used.
    const std::string later = rmcAt("000001.000", "210327");
    const std::int64_t laterSeconds = utcSecondsOf(2027, 3, 21, 0, 0, 1);
    // Where several sentences are sent, the expected clock is that of the first one that is
    // complete, has a matching sum and carries a date. In the cut-short case the first 30
    // characters of the sample run straight into the '$' of the later RMC, which has to start a
    // new sentence.
    struct {
        const char* what;
        std::string bytes;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        { "an RMC after a GGA and a GSA", std::string(SAMPLE_GGA) + "\r\n" + SAMPLE_GSA + "\r\n" + SAMPLE_RMC + "\r\n",
            SAMPLE_RMC_SECONDS },
        { "noise before the first '$' is dropped", "\x01\xff" "GPRMC,junk\r\n" + std::string(SAMPLE_RMC) + "\r\n",
            SAMPLE_RMC_SECONDS },
        { "an RMC with a wrong checksum is passed over", badSum + "\r\n" + later + "\r\n", laterSeconds },
        { "an RMC without a date is passed over", rmcAt("112911.000", "") + "\r\n" + later + "\r\n", laterSeconds },
        { "a line feed alone ends the sentence", std::string(SAMPLE_RMC) + "\n", SAMPLE_RMC_SECONDS },
        { "an overlong line is noise, the next sentence counts",
            "$GPRMC," + std::string(300, '9') + "\r\n" + later + "\r\n", laterSeconds },
        { "an RMC cut short by the next '$' is dropped",
            std::string(SAMPLE_RMC).substr(0, 30) + later + "\r\n", laterSeconds },
        { "the first of two good RMCs", later + "\r\n" + SAMPLE_RMC + "\r\n", laterSeconds },
    };
    for (const auto& c : cases) {
        // Reading stops at the first good RMC, so the case with two of them can leave the second
        // on the line for the next case.
        discardInput(port_);
        send(c.bytes);
        long long elapsedMs = 0;
        // The limit of 1000 ms is ten read time-outs; the time taken is not checked here, only the
        // clock.
        EXPECT_EQ(readTimed(1000, &elapsedMs), c.seconds) << c.what;
    }
}

TEST_F(DeviceClockLine, NoRmcGivesNothingOnceTheWaitIsOver)
{
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "a silent line", "" },
        { "sentences without an RMC", std::string(SAMPLE_GGA) + "\r\n" + SAMPLE_GSA + "\r\n" },
        { "an RMC without its line end", SAMPLE_RMC },
        { "noise without '$'", std::string(500, 'x') + "\r\n" },
    };
    // Three read time-outs long, so that giving up after one silent read differs from waiting to
    // the limit.
    constexpr int WAIT_MS = 300;
    for (const auto& c : cases) {
        discardInput(port_);
        send(c.bytes);
        long long elapsedMs = 0;
        EXPECT_EQ(readTimed(WAIT_MS, &elapsedMs), std::nullopt) << c.what;
        // Half the wait is 150 ms, more than the 100 ms of a single read time-out: returning after
        // the first silent read fails here. The other half is left as tolerance.
        EXPECT_GE(elapsedMs, WAIT_MS / 2) << c.what;
        EXPECT_LT(elapsedMs, WAIT_MS + WAIT_SLACK_MS) << c.what;
    }
}

TEST_F(DeviceClockLine, ALineThatNeverStopsSendingCannotStretchTheWait)
{
    // A device that sends without pause: bytes arrive faster than any read
    // time-out, so only the wait's own limit can end it.
    const std::string streams[] = { std::string(64, 'x'), std::string(SAMPLE_GGA) + "\r\n" };
    constexpr int WAIT_MS = 300;
    // With a full buffer a blocking write could hold the babbler after the reader has stopped, and
    // join would then wait for it forever.
    link_.setNonBlocking();
    for (const std::string& chunk : streams) {
        std::atomic<bool> stop { false };
        std::thread babbler([&] {
            // A failed write, as on a full buffer, pauses for a millisecond instead of spinning.
            // Short writes are not made up for: the flow of bytes matters, not whole chunks.
            while (!stop.load())
                if (write(link_.master(), chunk.data(), chunk.size()) < 0)
                    usleep(1000);
        });
        long long elapsedMs = 0;
        std::optional<std::int64_t> clock = readTimed(WAIT_MS, &elapsedMs);
        // The thread holds references to stop and chunk, so it is joined before either goes out of
        // scope, and before the checks.
        stop = true;
        babbler.join();
        EXPECT_EQ(clock, std::nullopt) << chunk;
        EXPECT_LT(elapsedMs, WAIT_MS + WAIT_SLACK_MS) << chunk;
        // Comes after the join, when nothing refills the line, so the next stream starts on an
        // empty one.
        discardInput(port_);
    }
}

} // namespace
