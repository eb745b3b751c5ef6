// The simulator's "@AL" command protocol, its faults and its transcript.

#include "sim_line.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Pointers of a small ring that an empty log leaves as given.
const std::vector<std::string> POINTERS { "--tracks", "0", "--read-start", "16", "--write-pos", "80",
    "--mem-start", "0", "--mem-end", "128", "--hw", "H1", "--sw", "S2", "--log", "L3" };

// options is taken by value, so POINTERS itself stays unchanged and each test adds to its own
// copy.
std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

TEST(SimProtocol, RepliesInBothLineEndsAndTheTranscriptRecordsEveryLine)
{
    struct Exchange {
        std::string sent;
        std::string reply;  // lines separated by '|', each followed by the line end
    };
    // The exchanges run in this order over one open line, from login to logout. The values are
    // those given in POINTERS: 16 is the read start, 80 the write position and 128 the memory end.
    // An unknown command and a sentence of another kind get no reply.
    const std::vector<Exchange> exchanges {
        { "@AL\n", "@AL|@AL,LoginOK" },
        { "@AL,05,01\n", "@AL,05,01,16" },
        { "@AL,05,02\r\n", "@AL,05,02,80" },
        { "@AL,05,09\n", "@AL,05,09,0" },
        { "@AL,05,10\n", "@AL,05,10,128" },
        { "@AL,8,1\n", "@AL,8,1,H1" },
        { "@AL,8,2\n", "@AL,8,2,S2" },
        { "@AL,8,3\n", "@AL,8,3,L3" },
        { "@AL,77\n", "" },
        { "$PXYZ,1\n", "" },
        { "@AL,02,01\n", "@AL,02,01,OK" },
    };
    for (const std::string end : { "crlf", "lf" }) {
        SCOPED_TRACE(end);
        const std::string lineEnd = end == "crlf" ? "\r\n" : "\n";
        TempDir dir;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(dir.path(), 6,
            with(POINTERS, { "--nmea-cycles", "0", "--reply-line-end", end, "--transcript", dir.file("t.txt") })));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        std::string transcript;
        for (const Exchange& exchange : exchanges) {
            SCOPED_TRACE(exchange.sent);
            std::string expected;
            if (!exchange.reply.empty()) {
                std::string reply = exchange.reply;
                // "@AL|@AL,LoginOK" becomes two lines with the line end under test. The loop ends
                // because the inserted text holds no bar.
                for (std::size_t bar; (bar = reply.find('|')) != std::string::npos;)
                    reply.replace(bar, 1, lineEnd);
                expected = reply + lineEnd;
            }
            ASSERT_TRUE(line.send(exchange.sent));
            // The exact count returns as soon as the reply is complete, and the short read after
            // it catches surplus bytes. Where no reply is expected there is nothing to wait for,
            // so silence is watched for longer, 150 ms instead of 30.
            std::string got = line.readCount(expected.size(), 1000);
            got += line.readFor(expected.empty() ? 150 : 30);
            EXPECT_EQ(got, expected);
            // The transcript holds each line without its own line end and with one line feed,
            // whether it was answered or not.
            transcript += exchange.sent.substr(0, exchange.sent.find_first_of("\r\n")) + "\n";
        }
        EXPECT_EQ(readFile(dir.file("t.txt")), transcript);
    }
}

TEST(SimProtocol, NmeaPausesFromLoginToLogout)
{
    TempDir dir;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(dir.path(), 6, { "--nmea-rate", "20" }));
    SimLine line;
    ASSERT_TRUE(line.open(dir.file("COM6")));
    // A sentence before the login shows that NMEA was running, so the silence later on means
    // something.
    ASSERT_EQ(line.readLine(1000).compare(0, 1, "$"), 0);
    ASSERT_TRUE(line.send("@AL\n"));
    // This takes the echoed "@AL". Sentences still on the line are skipped on the way to the '@'.
    line.readReply(1000);
    EXPECT_EQ(line.readReply(1000), "@AL,LoginOK");
    std::string during = line.readFor(400);
    // The one byte is the line feed of the login reply, as readReply stops at the carriage return.
    // No sentence comes in the 400 ms.
    EXPECT_EQ(during, "\n");
    ASSERT_TRUE(line.send("@AL,02,01\n"));
    EXPECT_EQ(line.readReply(1000), "@AL,02,01,OK");
    EXPECT_NE(line.readFor(400).find("$GPRMC,"), std::string::npos);
}

TEST(SimProtocol, ManyShortSessionsLeaveTheLoggerWorking)
{
    TempDir dir;
    LoggerSim sim;
    ASSERT_TRUE(sim.start(dir.path(), 6, { "--nmea-rate", "20" }));
    SimLine line;
    for (int session = 0; session < 100; ++session) {
        SCOPED_TRACE(session);
        ASSERT_TRUE(line.open(dir.file("COM6")));
        // Both commands go out in one write, so the simulator has to split its input at the line
        // feeds and answer in order.
        ASSERT_TRUE(line.send("@AL\n@AL,05,10\n"));
        EXPECT_EQ(line.readReply(1000), "@AL");
        EXPECT_EQ(line.readReply(1000), "@AL,LoginOK");
        // The memory end that applies when no --mem-end is given.
        EXPECT_EQ(line.readReply(1000), "@AL,05,10,2097152");
        // Closed without a logout: closing the port ends command mode.
        line.close();
    }
    ASSERT_TRUE(line.open(dir.file("COM6")));
    // Sentences flow again without any logout, so no earlier session left the logger in command
    // mode.
    EXPECT_NE(line.readFor(400).find("$GPRMC,"), std::string::npos);
}

TEST(SimProtocol, CommandFaultsChangeOnlyTheirCommand)
{
    struct Case {
        std::string fault;
        std::string sent;
        std::string reply;  // exact bytes; "NMEA" stands for two NMEA sentences
    };
    // A command after the colon limits the fault to that command, and the second row shows another
    // one answered as usual. Without a colon the fault needs no command named. For the write
    // position 80, no-prefix turns "@AL,05,02,80" into "@XX80", and no-comma turns it into
    // "@AL,05,0280".
    const std::vector<Case> cases {
        { "no-prefix:@AL,05,02", "@AL,05,02", "@XX80\r\n" },
        { "no-prefix:@AL,05,02", "@AL,05,01", "@AL,05,01,16\r\n" },
        { "no-comma:@AL,05,02", "@AL,05,02", "@AL,05,0280\r\n" },
        { "blank-after:@AL,8,1", "@AL,8,1", "@AL,8,1,H1 \r\n" },
        { "blank-after", "@AL,05,10", "@AL,05,10,128 \r\n" },
        { "login-refused", "@AL", "@AL\r\n@AL,LoginFailed\r\n" },
        { "login-blank", "@AL", "@AL\r\n@AL,LoginOK \r\n" },
        { "no-reply:@AL,05,09", "@AL,05,09", "" },
        { "nmea-before-reply:@AL,05,01", "@AL,05,01", "NMEA@AL,05,01,16\r\n" },
        { "nmea-only", "@AL", "NMEA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + " " + c.sent);
        TempDir dir;
        LoggerSim sim;
        // Each case starts a fresh simulator and sends a single command. The queries need no login
        // before them.
        ASSERT_TRUE(sim.start(dir.path(), 6, with(POINTERS, { "--nmea-cycles", "0", "--fault", c.fault })));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        ASSERT_TRUE(line.send(c.sent + "\n"));
        // A fixed time is used instead of a count, because a fault may give a shorter reply, a
        // longer one or none.
        std::string got = line.readFor(200);
        if (c.reply.compare(0, 4, "NMEA") == 0) {
            // Finds the end of the first sentence by the '$' that must follow it. If that sentence
            // has 10 characters, second is 10 and the next sentence starts at 12, which is why 2
            // is added from here on.
            std::size_t second = got.find("\r\n$");
            ASSERT_NE(second, std::string::npos) << got;
            std::size_t afterTwo = got.find("\r\n", second + 2);
            ASSERT_NE(afterTwo, std::string::npos) << got;
            EXPECT_TRUE(nmeaChecksumValid(got.substr(0, second)));
            // The length leaves out the CR LF at both ends, since the checksum function takes a
            // bare sentence.
            EXPECT_TRUE(nmeaChecksumValid(got.substr(second + 2, afterTwo - second - 2)));
            // Whatever follows the two sentences must equal the reply after the letters "NMEA".
            // For nmea-only that is nothing at all.
            EXPECT_EQ(got.substr(afterTwo + 2), c.reply.substr(4));
        } else {
            EXPECT_EQ(got, c.reply);
        }
    }
}

} // namespace

namespace {

TEST(SimOptions, MistakesAreRefusedBeforeALinkExists)
{
    // Each row is wrong on its own: an unknown name, a missing or malformed value, a number out of
    // range, or options that do not fit together.
    const std::vector<std::vector<std::string>> mistakes {
        { "--fault", "no-such-fault" },
        { "--block-fault", "short" },
        { "--block-fault", "short:0" },
        { "--nmea-rate", "0" },
        { "--reply-line-end", "crcr" },
        { "--read-start", "12x" },
        { "--mem-end", "64" },  // the default synthetic log does not fit
        { "--log-file", "/nonexistent/log.bin" },
        { "--unknown" },
        { "stray" },
        { "--com" },  // no value
        { "--com", "6x" },
        { "--tracks", "1000001" },
        { "--baud", "0" },
        { "--block-fault", "hangup-before:0" },
        { "--piece-ms", "0", "--baud", "57600" },
        { "--piece-ms", "1001", "--baud", "57600" },
        { "--piece-ms", "1" },  // nothing paced to cut into pieces
    };
    for (const std::vector<std::string>& options : mistakes) {
        std::string trace;
        for (const std::string& option : options)
            trace += option + " ";
        SCOPED_TRACE(trace);
        TempDir dir;
        ChildProcess sim;
        // The port folder is valid in each run, so a refusal can only come from the options in the
        // row.
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", dir.path() };
        argv.insert(argv.end(), options.begin(), options.end());
        ASSERT_TRUE(sim.start(argv));
        // Status 2 marks a usage mistake. The simulator has to end by itself here, as no signal is
        // sent.
        EXPECT_EQ(sim.wait(5000), 2);
        // An empty folder shows that the options were checked before the link was made.
        EXPECT_TRUE(listDir(dir.path()).empty());
    }
}

TEST(SimOptions, ValuesAreReadAsTheHelpDescribesThem)
{
    struct Case {
        std::vector<std::string> options;
        const char* link;  // the link the simulator makes
    };
    // The first row passes no number and so shows the default. A value may follow as its own
    // argument or after '='. A negative number is taken as a value and not as another option.
    const std::vector<Case> cases {
        { {}, "COM6" },
        { { "--com", "010" }, "COM10" },  // decimal, a leading zero is no octal
        { { "--com=7" }, "COM7" },
        { { "--com", "5", "--com", "9" }, "COM9" },  // the last one counts
        { { "--com", "-1" }, "COM-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TempDir dir;
        ChildProcess sim;
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", dir.path(), "--nmea-cycles", "0" };
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(sim.start(argv));
        std::string line;
        // Waiting for the "ready" line comes first, because the link must exist before the folder
        // is listed.
        ASSERT_TRUE(sim.readLine(&line, 5000));
        EXPECT_EQ(line, "ready");
        // Comparing the whole list also shows that no second link was made, for example COM5 next
        // to COM9.
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { c.link });
        sim.signal(SIGTERM);
        // SIGTERM is a regular way to end, so the status is 0.
        EXPECT_EQ(sim.wait(5000), 0);
    }
}

TEST(SimOptions, HelpExplainsEveryOptionAndNeedsNoPortFolder)
{
    ChildProcess sim;
    // No --port-dir is passed, although a normal run is given one.
    ASSERT_TRUE(sim.start({ binPath("logger-sim"), "--help" }));
    std::string help, line;
    // Ends when the output does, or when no line comes for 5000 ms. The exit status is asked for
    // after all the text has been read.
    while (sim.readLine(&line, 5000))
        help += line + "\n";
    EXPECT_EQ(sim.wait(5000), 0);
    const std::string usage = "usage: logger-sim --port-dir DIR [--com N] [options]\n";
    // The usage line has to be the very first one, with nothing before it.
    EXPECT_EQ(help.substr(0, usage.size()), usage);
    // The opening bracket in "hangup (" matters: a plain "hangup" would also be found inside
    // "hangup-before" and would pass without its own entry.
    for (const char* option : { "--nmea-rate HZ", "--sentences FILE", "--nmea-cycles N", "--silent", "--garbage",
             "--reply-line-end", "--read-start N", "--write-pos N", "--mem-start N", "--mem-end N", "--hw TEXT",
             "--sw TEXT", "--log TEXT", "--tracks N", "--points-per-track N", "--waypoint-every N",
             "--log-start DATE", "--log-file FILE", "--dump-log FILE", "--rollover-at DATE", "--rolled",
             "--fault KIND", "--block-fault KIND:N", "hangup (", "hangup-before (", "POLLHUP", "--baud N",
             "--piece-ms MS", "--transcript FILE", "--help" })
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace
