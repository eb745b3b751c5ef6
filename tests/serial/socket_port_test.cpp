// The port over a connected stream socket, as BlueZ hands one over: bytes
// both ways, the other end closing is a lost line, never a signal.
#include "serial/port_lines.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The upper bound for one wait. Tests of a prompt return measure against a much smaller limit.
constexpr int kTimeoutMs = 5000;

// Counts destructions, to see that the port lets the keeper go at its close.
struct CountingKeeper : SocketKeeper {
    explicit CountingKeeper(int* released) : released_(released) {}
    // The count lives in the fixture, so it can still be read once the keeper is gone.
    ~CountingKeeper() override { ++*released_; }
    int* released_;
};

class SocketPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        // The port gets ends[0], and the test plays the far side on ends[1], which the fixture
        // closes itself.
        peer_ = ends[1];
        port_ = openSocketPort(ends[0], kTimeoutMs, std::make_unique<CountingKeeper>(&released_));
        ASSERT_TRUE(port_.isOpen());
    }
    void TearDown() override
    {
        // After the closing test this is a second close of the same port.
        closePort(port_);
        if (peer_ >= 0)
            close(peer_);
    }
    // A failed ASSERT leaves just this helper, and the test body carries on.
    void send(const std::string& bytes) { ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    std::string receive(size_t count)
    {
        std::string got(count, '\0');
        // MSG_WAITALL blocks until count bytes are there or the stream ends, so asking for more
        // than the port wrote would hang the test.
        ssize_t n = recv(peer_, got.data(), count, MSG_WAITALL);
        got.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return got;
    }

    SerialPort port_;
    int peer_ = -1;
    int released_ = 0;
};

TEST_F(SocketPort, BytesPassBothWaysUnchanged)
{
    // The explicit length 8 keeps the leading NUL, at which a plain C string would end.
    const std::string control("\x00\x03\x11\x13\r\n\x7f\xff", 8);
    EXPECT_EQ(portTransport(port_), PortTransport::Socket);
    EXPECT_EQ(writeBytes(port_, reinterpret_cast<const unsigned char*>(control.data()), 8), 8);
    EXPECT_EQ(receive(8), control);
    send(control);
    unsigned char got[8] = {};
    EXPECT_EQ(readBytes(port_, got, 8), 8);
    EXPECT_EQ(std::string(got, got + 8), control);
}

TEST_F(SocketPort, OtherEndClosingIsALostLineSeenAtOnce)
{
    send("$GPGSA,A,3*3F\r\n");
    close(peer_);
    peer_ = -1;
    long long start = monoMs();
    std::string line;
    // The line ends at the carriage return, so the line feed stays queued. The next one-byte read
    // takes it, and the read after that returns 0 and marks the line as lost.
    EXPECT_EQ(readPortLine(port_, LineRule {}, &line), LineEnd::Cr);
    EXPECT_EQ(line, "$GPGSA,A,3*3F");
    EXPECT_FALSE(portLineLost(port_)) << "the bytes before the end come first";
    unsigned char byte = 0;
    EXPECT_EQ(readBytes(port_, &byte, 1), 1) << "the line feed";
    EXPECT_EQ(readBytes(port_, &byte, 1), 0);
    EXPECT_TRUE(portLineLost(port_));
    // With the line lost this has to return at once. Waiting out its 5000 ms would break the limit
    // of 1000 ms below.
    EXPECT_FALSE(inputArrives(port_, kTimeoutMs));
    EXPECT_LT(monoMs() - start, 1000) << "a lost line waits out no time-out";
}

TEST_F(SocketPort, WritingToAClosedLinkFailsWithoutASignal)
{
    // SIGPIPE's default would end this test process.
    close(peer_);
    peer_ = -1;
    const unsigned char command[] = "@AL\n";
    // The length 4 leaves out the terminating NUL of the array.
    EXPECT_EQ(writeBytes(port_, command, 4), 0);
    EXPECT_TRUE(portLineLost(port_));
}

TEST_F(SocketPort, DiscardDrainsWhatWaits)
{
    send("stale bytes");
    ASSERT_TRUE(inputArrives(port_, 1000));
    // A socket pair's write is in the other end's queue when it returns.
    send(" and more");
    // Both sends are queued by now, so the discard must take everything that waits and not just
    // the first chunk.
    ASSERT_TRUE(discardInput(port_));
    std::string line;
    send("@AL,LoginOK\r\n");
    LineRule reply;
    reply.start = '@';
    EXPECT_EQ(readPortLine(port_, reply, &line), LineEnd::Cr);
    EXPECT_EQ(line, "@AL,LoginOK");
}

TEST_F(SocketPort, ClosingShutsTheLinkDownAndLetsTheKeeperGo)
{
    EXPECT_TRUE(closePort(port_));
    EXPECT_FALSE(port_.isOpen());
    // The keeper goes at the close itself, while port_ still exists, and it goes once.
    EXPECT_EQ(released_, 1);
    char byte = 0;
    // A read of 0 is the end of the stream. The descriptor blocks, so a link left open would hang
    // here.
    EXPECT_EQ(read(peer_, &byte, 1), 0) << "the peer sees the end";
}

TEST(SocketPortOpen, RefusesABadDescriptor)
{
    // Cleared first, so that EINVAL can come from no earlier call.
    errno = 0;
    EXPECT_FALSE(openSocketPort(-1, 100).isOpen());
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
