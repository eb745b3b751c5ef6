// The "@AL" channel over a pseudo-terminal: command framing, reply framing,
// the three reply parsers and the login.

#include "logger/command_channel.h"
#include "tests/logger/logger_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace {

// Read time-out for the pseudo-terminal. Cases that expect silence have to wait it out, so it is
// kept short.
constexpr int SHORT_TIMEOUT_MS = 100;

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// wait.
long long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(SendCommand, SendsShortCommandsWithOneLineFeedAndHoldsBackLongOnes)
{
    const std::string longest(31, 'A');
    // One character longer than the longest command that is sent. Both return 32: the 31
    // characters plus their line feed, and the 32 characters held back. The return value alone
    // does not tell them apart, so the test also checks what reached the peer.
    const std::string tooLong(32, 'A');
    struct Case {
        std::string command;
        int result;
        std::string onLine;
    } cases[] = {
        { "@AL,05,01", 10, "@AL,05,01\n" },
        { longest, 32, longest + "\n" },
        { tooLong, 32, "" },
        { std::string(200, 'B'), 200, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        EXPECT_EQ(sendCommand(peer.port(), c.command.c_str()), c.result);
        EXPECT_EQ(peer.received(50), c.onLine);
    }
}

// end is the byte that closed the line, '\r' or '\n', or one of the REPLY_END_ values when the
// buffer filled up or the time ran out.
struct ExpectedLine {
    std::string text;
    int end;
};

// The reads run one after another on the same line, so each begins with whatever the one before
// left there.
struct ReadCase {
    const char* name;
    std::string line;  // what the logger sends, all up front
    int capacity;
    std::vector<ExpectedLine> reads;  // successive readReplyEnd results
};

TEST(ReadReply, FramesLinesAmongOtherTraffic)
{
    // One '@', 125 letters and BCDE. A buffer of 128 keeps 126 characters, which is exactly the
    // part before the B, so the cut is easy to see.
    const std::string line130 = "@" + std::string(125, 'a') + "BCDE";  // 130 characters
    const ReadCase cases[] = {
        { "line feed", "@AL,05,01,16\n", REPLY_LINE_SIZE, { { "@AL,05,01,16", '\n' } } },
        { "CR LF, the LF dropped by the next read", "@AL,05,01,16\r\n@AL,05,02,80\r\n", REPLY_LINE_SIZE,
            { { "@AL,05,01,16", '\r' }, { "@AL,05,02,80", '\r' } } },
        { "NMEA before the reply",
            "GGA,1,08,0.9,545.4,M*47\r\n$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n@AL,LoginOK\r\n",
            REPLY_LINE_SIZE, { { "@AL,LoginOK", '\r' } } },
        { "an @ inside a line is an ordinary character", "@AL,8,1,a@b\n", REPLY_LINE_SIZE,
            { { "@AL,8,1,a@b", '\n' } } },
        { "130 characters into 128 bytes: 126 kept, the rest skipped up to the next @",
            line130 + "\r\n@AL,CS,1F\r\n", REPLY_LINE_SIZE,
            { { line130.substr(0, 126), REPLY_END_FULL }, { "@AL,CS,1F", '\r' } } },
        { "time-out before a line", "", REPLY_LINE_SIZE, { { "", REPLY_END_NONE } } },
        { "time-out inside a line", "$GPGSA,A,3*30\r\n@AL,05,0", REPLY_LINE_SIZE,
            { { "@AL,05,0", REPLY_END_NONE }, { "", REPLY_END_NONE } } },
        { "an empty line after @", "@\n@AL\n", REPLY_LINE_SIZE, { { "@", '\n' }, { "@AL", '\n' } } },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case keeps unread bytes of one case out of the next.
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        peer.send(c.line);
        for (const ExpectedLine& expected : c.reads) {
            char buffer[REPLY_LINE_SIZE];
            // The filler and the odd starting value of end show that the call itself writes the
            // terminator and the ending, also when it times out with no text.
            std::memset(buffer, 'x', sizeof buffer);
            int end = 12345;
            // On a time-out inside a line, the part received so far is returned with
            // REPLY_END_NONE, and the next read does not deliver it again.
            int count = readReplyEnd(peer.port(), buffer, c.capacity, &end);
            EXPECT_EQ(std::string(buffer), expected.text);
            EXPECT_EQ(count, static_cast<int>(expected.text.size()));
            EXPECT_EQ(end, expected.end);
        }
    }
}

// Reads the raw byte after each reply to find where readReply stopped. It does not look ahead for
// the LF after a CR, nor does it discard the rest of a line that was too long.
TEST(ReadReply, LeavesEverythingAfterTheEndingByteOnTheLine)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    const std::string line130 = "@" + std::string(125, 'a') + "BCDE";
    peer.send("@AL,CS,1F\r\n" + line130 + "\n");
    char buffer[REPLY_LINE_SIZE];
    unsigned char next = 0;

    EXPECT_EQ(readReply(peer.port(), buffer, REPLY_LINE_SIZE), 9);
    ASSERT_EQ(readBytes(peer.port(), &next, 1), 1);
    EXPECT_EQ(next, '\n');  // the LF of the CR LF pair

    EXPECT_EQ(readReply(peer.port(), buffer, REPLY_LINE_SIZE), 126);
    EXPECT_EQ(buffer[126], '\0');
    ASSERT_EQ(readBytes(peer.port(), &next, 1), 1);
    // The 126 kept characters end just before the B, so the character that no longer fitted was
    // not consumed.
    EXPECT_EQ(next, 'B');  // character 127
}

// A capacity of 1 has room for the terminator alone, and with capacity 0 the buffer may even be
// null. Both return 0 at once, and the final read still gets all three characters of the reply.
TEST(ReadReply, BuffersTooSmallForALineAreLeftAloneAndNothingIsRead)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    peer.send("@AL\n");
    char one[1] = { 'x' };
    int end = 99;
    EXPECT_EQ(readReplyEnd(peer.port(), one, 1, &end), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(end, REPLY_END_NONE);
    EXPECT_EQ(readReply(peer.port(), nullptr, 0), 0);
    char buffer[REPLY_LINE_SIZE];
    EXPECT_EQ(readReply(peer.port(), buffer, REPLY_LINE_SIZE), 3);
}

// With one byte less noise than the limit, the '@' is the last byte the wait may take and the
// reply is found. With noise equal to the limit, the wait gives up just before the '@'.
TEST(ReadReply, WaitOfAPeerThatNeverAnswersEndsAtTheByteBound)
{
    // At most REPLY_WAIT_BYTE_LIMIT bytes are discarded; a reply one byte
    // earlier is still found. The read time-out is long, so only the byte
    // bound can end the wait.
    for (int noise : { REPLY_WAIT_BYTE_LIMIT - 1, REPLY_WAIT_BYTE_LIMIT }) {
        SCOPED_TRACE(noise);
        LoggerPeer peer(2000);
        ASSERT_TRUE(peer.ok());
        // Sent from a second thread because a terminal buffers a limited amount: a large write may
        // block until the reading side takes bytes out.
        std::thread talker([&] { peer.send(std::string(noise, '$') + "@AL,LoginOK\n"); });
        char buffer[REPLY_LINE_SIZE];
        int count = readReply(peer.port(), buffer, REPLY_LINE_SIZE);
        if (noise < REPLY_WAIT_BYTE_LIMIT) {
            EXPECT_STREQ(buffer, "@AL,LoginOK");
        } else {
            EXPECT_EQ(count, 0);
            EXPECT_STREQ(buffer, "");
            // Nothing past the bound was taken: the reply is still there.
            EXPECT_EQ(readReply(peer.port(), buffer, REPLY_LINE_SIZE), 11);
        }
        // The thread uses peer and noise by reference, so it must end before this pass of the loop
        // does.
        talker.join();
    }
}

// Each read succeeds within its own time-out, so a limit per read would not end this wait. What is
// tested is the limit on the whole wait, REPLY_WAIT_TIMEOUT_FACTOR times the read time-out.
TEST(ReadReply, WaitOfAPeerThatNeverAnswersEndsAtTheTimeBound)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    std::atomic<bool> stop { false };
    // Bytes keep coming well within every read time-out, never an '@'.
    std::thread talker([&] {
        while (!stop) {
            peer.send("$GPGSV,3,1,12*7A\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto start = std::chrono::steady_clock::now();
    char buffer[REPLY_LINE_SIZE];
    int count = readReply(peer.port(), buffer, REPLY_LINE_SIZE);
    long long took = elapsedMs(start);
    // Must come before the join, since the thread sends until it sees the flag.
    stop = true;
    talker.join();
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(buffer, "");
    // The 20 ms allow for timer rounding, and the upper limit is generous so that a loaded machine
    // does not fail the test.
    EXPECT_GE(took, REPLY_WAIT_TIMEOUT_FACTOR * SHORT_TIMEOUT_MS - 20);
    EXPECT_LT(took, 4 * REPLY_WAIT_TIMEOUT_FACTOR * SHORT_TIMEOUT_MS);
}

// Without a value the number parsers return -1 and replyText returns null. A reply of -1 gives the
// same number, so replyText is what separates the two. Text that does not start with a number
// counts as 0, and values out of range are held at INT_MAX or INT_MIN.
TEST(ReplyParsers, TakeTheValueAfterPrefixAndComma)
{
    const char* const none = nullptr;
    struct Case {
        const char* reply;
        const char* prefix;
        int decimal;
        int hex;
        const char* text;
    } cases[] = {
        { "@AL,05,01,4096", "@AL,05,01", 4096, 0x4096, "4096" },
        { "@AL,05,01", "@AL,05,01", -1, -1, none },                 // prefix alone
        { "@AL,05,01,", "@AL,05,01", 0, 0, "" },                     // prefix and comma
        { "@AL,05,02,80", "@AL,05,01", -1, -1, none },              // another command
        { "@AL,05,010,5", "@AL,05,01", -1, -1, none },              // no comma after the prefix
        { "@al,05,01,5", "@AL,05,01", -1, -1, none },               // case-sensitive
        { "@AL,05", "@AL,05,01", -1, -1, none },                    // shorter than the prefix
        { "", "@AL,05,01", -1, -1, none },
        { "@AL,CS,ff", "@AL,CS", 0, 255, "ff" },
        { "@AL,CS,FF", "@AL,CS", 0, 255, "FF" },
        { "@AL,CS,0x1aB", "@AL,CS", 0, 0x1ab, "0x1aB" },
        { "@AL,CS, -a", "@AL,CS", 0, -10, " -a" },
        { "@AL,05,01, +12x7", "@AL,05,01", 12, 0x12, " +12x7" },
        { "@AL,05,01,-1", "@AL,05,01", -1, -1, "-1" },
        { "@AL,05,01,99999999999", "@AL,05,01", INT_MAX, INT_MAX, "99999999999" },
        { "@AL,05,01,-99999999999", "@AL,05,01", INT_MIN, INT_MIN, "-99999999999" },
        { "@AL,CS,123456789ABCDEF0", "@AL,CS", 123456789, INT_MAX, "123456789ABCDEF0" },
        { "@AL,05,01,zz\x01\xff", "@AL,05,01", 0, 0, "zz\x01\xff" },  // garbage
        { "@AL,8,1,WBT201 V1,2", "@AL,8,1", 0, 0, "WBT201 V1,2" },
    };
    // Each reply goes through all three parsers, since the same text reads differently: " +12x7"
    // is 12 in decimal and 0x12 in hex, both stopping at the x, while "0x1aB" is 0 in decimal
    // because that stops right after the zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " / " + c.prefix);
        EXPECT_EQ(replyInt(c.reply, c.prefix), c.decimal);
        EXPECT_EQ(replyHex(c.reply, c.prefix), c.hex);
        const char* text = replyText(c.reply, c.prefix);
        if (!c.text) {
            EXPECT_EQ(text, nullptr);
        } else {
            // Ends the test on null, which the string comparison below could not handle.
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
            // No copy is made, so the text is valid as long as the reply's buffer is. For
            // "@AL,05,01" the value starts at offset 10, after nine characters and the comma.
            EXPECT_EQ(text, c.reply + std::strlen(c.prefix) + 1);  // points into the reply
        }
    }
}

// The first '@' line is passed over whatever it says, and the second decides. Any other second
// line is LOG_FAILED, while silence and a lost line have results of their own, so a caller can
// tell a refusal from a bad connection.
TEST(LoggerLogin, AcceptsOnlyExactlyLoginOkAsTheSecondLine)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
    } cases[] = {
        { "accepted", "@AL\r\n@AL,LoginOK\r\n", LOG_OK },
        { "accepted after NMEA", "$GPGGA,1*00\r\n@AL\r\n$GPRMC,2*00\r\n@AL,LoginOK\n", LOG_OK },
        { "a blank after LoginOK", "@AL\r\n@AL,LoginOK \r\n", LOG_FAILED },
        { "LoginOK as the first line", "@AL,LoginOK\r\n@AL,Busy\r\n", LOG_FAILED },
        { "lower case", "@AL\r\n@AL,loginok\r\n", LOG_FAILED },
        // Silence is a time-out, not a refusal.
        { "only one line, then silence", "@AL\r\n", LOG_TIMEOUT },
        { "no answer", "", LOG_TIMEOUT },
        { "the line lost instead of an answer", LoggerPeer::HANG_UP, LOG_LINE_LOST },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        // Set up before the login, which blocks until it has its lines or gives up.
        peer.answer({ { "@AL", c.answer } });
        EXPECT_EQ(loggerLogin(peer.port()), c.result);
        // A single "@AL" arrives in every case, so a login that fails is not repeated within the
        // call.
        EXPECT_EQ(peer.stopAnswering(), std::vector<std::string> { "@AL" });
    }
}

} // namespace
