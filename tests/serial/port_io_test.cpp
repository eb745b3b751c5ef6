// Reading and writing the open port: per-byte time-out, counts, hang-ups.
#include "platform/monotonic_clock.h"
#include "serial/port_open.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kTimeoutMs = 80;
// Sleeps may end a little early by the test clock's rounding, never by more.
constexpr int kSlackMs = 2;

class PortIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty_.ok());
        port_ = openPort(6, 57600, kTimeoutMs);
        ASSERT_TRUE(port_.isOpen()) << strerror(errno);
    }
    void TearDown() override { closePort(port_); }

    std::string read(int count)
    {
        std::vector<unsigned char> buf(static_cast<size_t>(count) + 1, 0xEE);
        int n = readBytes(port_, buf.data(), count);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, count);
        EXPECT_EQ(buf[static_cast<size_t>(count)], 0xEE) << "wrote past count";
        return std::string(buf.begin(), buf.begin() + (n > 0 ? n : 0));
    }

    PtyPort pty_;
    SerialPort port_;
};

std::string pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 7 + i / 256);
    return text;
}

// Times the calling thread gave up the processor to wait: each is a wake-up.
long waitsOfThisThread()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Sends text in pieces of pieceSize bytes, gapMs apart, as a paced line does.
void sendPaced(PtyPort* pty, const std::string& text, size_t pieceSize, int gapMs)
{
    for (size_t at = 0; at < text.size(); at += pieceSize) {
        pty->send(text.substr(at, pieceSize));
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

// Bytes a terminal in cooked mode would eat or change.
const std::string kControlBytes("\x00\x03\x11\x13\r\n\x7f\xff\x04\x1a", 10);

} // namespace

TEST_F(PortIo, SilentLineReturnsNothingAfterTheTimeout)
{
    long long start = monoMs();
    EXPECT_EQ(read(1), "");
    EXPECT_GE(monoMs() - start, kTimeoutMs - kSlackMs);
}

TEST_F(PortIo, SenderStoppingEarlyGivesWhatCameOneTimeoutLater)
{
    std::string sent = pattern(100);
    ASSERT_TRUE(pty_.send(sent));
    long long start = monoMs();
    EXPECT_EQ(read(4096), sent);
    EXPECT_GE(monoMs() - start, kTimeoutMs - kSlackMs);
}

TEST_F(PortIo, WaitingBytesComeWithoutWaitingAndNeverPastCount)
{
    // A long time-out: waiting for it would show in the elapsed time.
    closePort(port_);
    port_ = openPort(6, 57600, 5000);
    ASSERT_TRUE(port_.isOpen());

    std::string sent = pattern(5000);
    std::thread sender([&] { pty_.send(sent); });
    long long start = monoMs();
    std::string first = read(4096);
    long long elapsed = monoMs() - start;
    EXPECT_EQ(first, sent.substr(0, 4096));
    EXPECT_LT(elapsed, 2500);
    // The rest stayed in the line for the next read.
    EXPECT_EQ(read(904), sent.substr(4096));
    sender.join();
}

TEST_F(PortIo, EachByteGetsItsOwnTimeout)
{
    // Bytes 20 ms apart take twice the time-out in all, but no gap comes near it.
    std::thread sender([&] {
        for (int i = 0; i < 8; ++i) {
            pty_.send(std::string(1, static_cast<char>('a' + i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 4));
        }
    });
    EXPECT_EQ(read(8), "abcdefgh");
    sender.join();
}

TEST_F(PortIo, BlockArrivingInSmallPiecesIsReadInFewWakeUps)
{
    // 256 pieces of 8 bytes, 1 ms apart, as a USB serial chip delivers them:
    // read as they come, that is a wake-up per piece; let gather until the
    // last byte is due, one per slice in which a stop is looked for.
    // A sender held up by a loaded machine must not end the read early, and
    // its uneven pieces may cost a few more looks; a wake-up per piece is 256.
    closePort(port_);
    port_ = openPort(6, 57600, 5000);
    ASSERT_TRUE(port_.isOpen());
    std::string sent = pattern(2048);
    long waitsBefore = waitsOfThisThread();
    long long start = monoMs();
    std::thread sender([&] { sendPaced(&pty_, sent, 8, 1); });
    std::string got = read(2048);
    long long elapsed = monoMs() - start;
    long waits = waitsOfThisThread() - waitsBefore;
    sender.join();

    EXPECT_EQ(got, sent);
    EXPECT_LE(waits, elapsed / PORT_WAIT_SLICE_MS + 32) << elapsed << " ms";
}

TEST_F(PortIo, BytesPassUnchangedBothWays)
{
    EXPECT_EQ(writeBytes(port_, reinterpret_cast<const unsigned char*>(kControlBytes.data()), 10), 10);
    EXPECT_EQ(pty_.receive(10, 1000), kControlBytes);
    // Nothing was echoed back or added.
    EXPECT_EQ(pty_.receive(1, 20), "");

    ASSERT_TRUE(pty_.send(kControlBytes));
    EXPECT_EQ(read(10), kControlBytes);
}

TEST_F(PortIo, HungUpLineIsLostAtOnceAfterTheBytesBeforeIt)
{
    // A long time-out: waiting it out would show.
    closePort(port_);
    port_ = openPort(6, 57600, 5000);
    ASSERT_TRUE(port_.isOpen());
    ASSERT_TRUE(pty_.send("last"));
    ASSERT_TRUE(inputArrives(port_, 1000));
    pty_.hangUp();
    EXPECT_FALSE(portLineLost(port_));

    long long start = monoMs();
    EXPECT_EQ(read(100), "last");
    EXPECT_TRUE(portLineLost(port_));
    EXPECT_EQ(read(1), "");
    EXPECT_FALSE(inputArrives(port_, 5000));
    EXPECT_LT(monoMs() - start, 1000);

    unsigned char byte = 'x';
    EXPECT_EQ(writeBytes(port_, &byte, 1), 0);
}

TEST_F(PortIo, SilentLineIsNotLost)
{
    EXPECT_EQ(read(1), "");
    EXPECT_FALSE(inputArrives(port_, 20));
    EXPECT_FALSE(portLineLost(port_));
}

TEST_F(PortIo, DiscardInputDropsWaitingBytes)
{
    ASSERT_TRUE(pty_.send("stale"));
    ASSERT_TRUE(inputArrives(port_, 1000));
    EXPECT_TRUE(discardInput(port_));
    ASSERT_TRUE(pty_.send("fresh"));
    EXPECT_EQ(read(5), "fresh");
}

TEST_F(PortIo, InputArrivesTellsWhetherBytesWaitWithoutTakingThem)
{
    EXPECT_FALSE(inputArrives(port_, 20));
    ASSERT_TRUE(pty_.send("\n"));
    EXPECT_TRUE(inputArrives(port_, 1000));
    EXPECT_EQ(read(1), "\n");
    SerialPort none;
    EXPECT_FALSE(inputArrives(none, 0));
}

// The cut of every wait, for a process that must end soon: a long read
// time-out, and the cut lifted again after each test.
class PortCut : public ::testing::Test {
protected:
    static constexpr int kLongTimeoutMs = 5000;
    void SetUp() override
    {
        ASSERT_TRUE(pty_.ok());
        port_ = openPort(6, 57600, kLongTimeoutMs);
        ASSERT_TRUE(port_.isOpen()) << strerror(errno);
    }
    void TearDown() override
    {
        cutPortWaitsAt(NO_PORT_CUT);
        closePort(port_);
    }

    PtyPort pty_;
    SerialPort port_;
};

TEST_F(PortCut, AReadUnderWayEndsAtACutSetByAnotherThreadWhateverTheLineDoes)
{
    // Silent, trickling (each byte would renew the time-out); a hung-up
    // line ends a read at once (HungUpLineIsLostAtOnceAfterTheBytesBeforeIt).
    enum Line { SILENT, TRICKLING };
    for (Line line : { SILENT, TRICKLING }) {
        SCOPED_TRACE(line);
        cutPortWaitsAt(NO_PORT_CUT);
        if (line == TRICKLING) {
            ASSERT_TRUE(pty_.send("x"));
        }
        std::atomic<bool> reading { true };
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cutPortWaitsAt(monotonicNowNs());
            while (line == TRICKLING && reading.load()) {
                pty_.send("x");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::vector<unsigned char> buffer(4096);
        long long start = monoMs();
        int got = readBytes(port_, buffer.data(), static_cast<int>(buffer.size()));
        long long took = monoMs() - start;
        reading.store(false);
        other.join();
        EXPECT_LT(got, 4096);
        EXPECT_GE(took, 100 - kSlackMs);
        EXPECT_LT(took, 100 + 4 * PORT_WAIT_SLICE_MS) << "the read waited past the cut";
    }
}

TEST_F(PortCut, AfterTheCutNothingIsTakenUntilItIsLifted)
{
    ASSERT_TRUE(pty_.send("waiting"));
    ASSERT_TRUE(inputArrives(port_, 1000));
    cutPortWaitsAt(monotonicNowNs());
    long long start = monoMs();
    unsigned char buffer[7] = {};
    EXPECT_EQ(readBytes(port_, buffer, 7), 0);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_FALSE(inputArrives(port_, 1000));
    EXPECT_LT(monoMs() - start, 500) << "a wait after the cut";
    // A write that need not wait still goes out: the logout after a stop.
    unsigned char logout[] = { '@', '\n' };
    EXPECT_EQ(writeBytes(port_, logout, 2), 2);
    EXPECT_EQ(pty_.receive(2, 1000), "@\n");

    cutPortWaitsAt(NO_PORT_CUT);
    EXPECT_EQ(readBytes(port_, buffer, 7), 7);
    EXPECT_EQ(std::string(buffer, buffer + 7), "waiting");
}
