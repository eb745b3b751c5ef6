// One line reader for command replies and NMEA sentences: where a line
// starts and ends, and how long it may be, by rule.
#include "platform/monotonic_clock.h"
#include "serial/port_lines.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTimeoutMs = 60;

// Fields not set here keep the defaults of LineRule; tests that need startRestarts, keepWaiting or
// byteWaitUntilNs set them on the returned rule.
LineRule ruleOf(char start, std::size_t maxLength, LineEnding ending, bool readsPastFull = false, int byteLimit = 16384)
{
    LineRule rule;
    rule.start = start;
    rule.maxLength = maxLength;
    rule.ending = ending;
    rule.readsPastFull = readsPastFull;
    rule.byteLimit = byteLimit;
    return rule;
}

struct Read {
    LineEnd end;
    std::string line;
    bool operator==(const Read&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as Read. Without it a failed comparison would not show the ending and the text in
// readable form.
void PrintTo(const Read& read, std::ostream* out)
{
    *out << static_cast<int>(read.end) << " \"" << read.line << "\"";
}

TEST(PortLines, ReadsLinesByRule)
{
    // The length of 10 includes the start character: from "@123456789ABC" the reader returns
    // "@123456789" as Full, and the "ABC" left over contains no '@', so the next read finds no
    // start.
    const LineRule reply = ruleOf('@', 10, LineEnding::CrOrLf);
    // With readsPastFull the surplus is consumed up to the LF and dropped. "$123456789ABC" gives
    // "$123456789" ended by Lf, and the next read begins cleanly at "$X".
    const LineRule sentence = ruleOf('$', 10, LineEnding::Lf, true);
    const LineRule live = ruleOf('$', 10, LineEnding::Cr);
    // A second '$' throws away what was collected and starts the count again: in "$12$456789ABCD"
    // the "$12" is lost, and the line fills at "$456789ABC", ten characters from the new start.
    LineRule restarting = ruleOf('$', 10, LineEnding::CrOrLf);
    restarting.startRestarts = true;
    struct {
        const char* what;
        LineRule rule;
        std::string bytes;          // then the line falls silent
        std::vector<Read> reads;    // in order; the last read is the one that found silence
    } cases[] = {
        // what                                    rule      bytes                      reads
        { "reply: junk skipped, CR ends",           reply,    "xx@AL,1\r\n@B\n",         { { LineEnd::Cr, "@AL,1" }, { LineEnd::Lf, "@B" }, { LineEnd::NoStart, "" } } },
        { "reply: full at its length, rest waits",  reply,    "@123456789ABC\r",         { { LineEnd::Full, "@123456789" }, { LineEnd::NoStart, "" } } },
        { "reply: cut by silence",                  reply,    "@AL,0",                   { { LineEnd::Cut, "@AL,0" } } },
        { "sentence: CR dropped, LF ends",          sentence, "$GPA\r\n",                { { LineEnd::Lf, "$GPA" }, { LineEnd::NoStart, "" } } },
        { "sentence: read past full to its end",    sentence, "$123456789ABC\r\n$X\r\n", { { LineEnd::Lf, "$123456789" }, { LineEnd::Lf, "$X" } } },
        { "live: LF is an ordinary character",      live,     "$A\nB\r\n",               { { LineEnd::Cr, "$A\nB" }, { LineEnd::NoStart, "" } } },
        { "live: a '$' inside a line is kept",      live,     "$G$P\r",                  { { LineEnd::Cr, "$G$P" } } },
        { "restart: a '$' inside begins anew",     restarting, "$GP$GPA\r\n",            { { LineEnd::Cr, "$GPA" }, { LineEnd::NoStart, "" } } },
        { "restart: the new line may fill up",      restarting, "$12$456789ABCD\r",      { { LineEnd::Full, "$456789ABC" }, { LineEnd::NoStart, "" } } },
        { "byte limit ends the wait for a start",   ruleOf('@', 10, LineEnding::CrOrLf, false, 4), "xxxxxx@A\r", { { LineEnd::NoStart, "" } } },
    };
    for (const auto& c : cases) {
        // Each case gets its own pty, so bytes that one case leaves unread cannot turn up in the
        // next.
        PtyPort pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port = openTerminalPort(pty.dir() + "/COM6", 57600, kTimeoutMs);
        ASSERT_TRUE(port.isOpen());
        ASSERT_TRUE(pty.send(c.bytes));
        // The reads share one port, each going on where the one before stopped. That is how an LF
        // left behind after a CR is shown to be skipped as junk instead of giving an empty line.
        // In the byte limit case the four bytes allowed are all 'x', so the read gives up before
        // reaching the '@'.
        for (const Read& expected : c.reads) {
            Read got { LineEnd::NoStart, "" };
            got.end = readPortLine(port, c.rule, &got.line);
            EXPECT_EQ(got, expected) << c.what;
        }
    }
}

TEST(PortLines, AStoppedWaitEndsWithinOneLineOfBytes)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    SerialPort port = openSocketPort(ends[0], kTimeoutMs);
    const std::string noise(300, 'x');
    ASSERT_EQ(write(ends[1], noise.data(), noise.size()), (ssize_t)noise.size());
    // A limit of 1048576 bytes is far more than the 300 sent, so it cannot be what ends this wait.
    LineRule rule = ruleOf('$', 10, LineEnding::Cr, false, 1 << 20);
    // The answer is no from the first time it is asked, yet the reader may still take a bounded
    // number of bytes before it stops.
    rule.keepWaiting = [] { return false; };
    std::string line;
    EXPECT_EQ(readPortLine(port, rule, &line), LineEnd::NoStart);
    // The wait took its line's worth and left the rest.
    unsigned char rest[300];
    // Eleven bytes are gone, one more than the maximum length of 10, which leaves 289. Asking for
    // all 300 shows that no more than these remain.
    EXPECT_EQ(readBytes(port, rest, 300), 300 - 11);
    close(ends[1]);
}

TEST(PortLines, AByteWaitDeadlineTakesThePlaceOfTheReadTimeOut)
{
    constexpr long long WAIT_MS = 400;
    constexpr long long SLACK_MS = 1500;  // a busy machine may run late, never early
    PtyPort pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port = openTerminalPort(pty.dir() + "/COM6", 57600, kTimeoutMs);
    ASSERT_TRUE(port.isOpen());
    // The deadline set on this rule is an absolute monotonic time in nanoseconds, not a duration,
    // so it has to be set anew before each read; 400 ms is added as 400000000.
    LineRule rule = ruleOf('$', 10, LineEnding::Cr);

    // Silence: the wait lasts until the deadline, far past the read time-out.
    rule.byteWaitUntilNs = monotonicNowNs() + WAIT_MS * 1000000;
    long long start = monoMs();
    std::string line;
    EXPECT_EQ(readPortLine(port, rule, &line), LineEnd::NoStart);
    long long elapsed = monoMs() - start;
    // The clock for elapsed starts just after the deadline was computed, so slightly less than 400
    // ms may be measured. The 20 ms allowance covers that and still lies far above the 60 ms read
    // time-out.
    EXPECT_GE(elapsed, WAIT_MS - 20);
    EXPECT_LT(elapsed, WAIT_MS + SLACK_MS);

    // A pause inside the line longer than the read time-out does not cut it.
    rule.byteWaitUntilNs = monotonicNowNs() + 10000LL * 1000000;
    // The start of the line is already waiting when the read begins, so the 180 ms pause, three
    // read time-outs long, falls inside the line and not before it.
    ASSERT_TRUE(pty.send("$AB"));
    std::thread rest([&pty] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs * 3));
        pty.send("C\r");
    });
    EXPECT_EQ(readPortLine(port, rule, &line), LineEnd::Cr);
    rest.join();
    EXPECT_EQ(line, "$ABC");
}

} // namespace
