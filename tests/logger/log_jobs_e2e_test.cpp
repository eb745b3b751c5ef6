// "Get Log Stat" and "Clear Log" end to end: dialog-driver runs the real
// handlers, worker and jobs against logger-sim, whose transcript tells which
// commands reached the logger.

#include "tests/support/test_support.h"

#include "tests/logger/logger_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Read time-outs are divided by this, so that unanswered commands stay quick.
constexpr int DIVISOR = 10;

// A wrapped log of four records (64 bytes) in a 128-byte ring, and three version texts.
const std::vector<std::string> LOGGER { "--nmea-rate", "10", "--mem-start", "0", "--mem-end", "128", "--read-start",
    "96", "--write-pos", "32", "--tracks", "1", "--points-per-track", "4", "--hw", "WBT201 1.2", "--sw", "B0312",
    "--log", "L7" };

const std::string STATUS_SCRIPT = "press 4030\nwait 4044 Ready 20000\n";
const std::string CLEAR_SCRIPT = "answer ok\npress 4034\nwait 4044 Ready 20000\n";

// Up to "COM Open !" of a status job, the dialog's own initial text first.
const std::vector<std::string> STATUS_OPENED { "text 4005 6", "text 4033 - Points - Bytes", "text 4003 ",
    "text 4044 Open COM ...", "text 4044 COM Open !" };
const std::vector<std::string> CLEAR_RUN { "text 4005 6", "box Are You Sure?|Clear WB-201 Log Memory?",
    "text 4044 Open COM ...", "text 4044 COM Open !", "text 4044 Ready", "exit 0" };

struct LoggerRun {
    DriverRun dialog;
    std::vector<std::string> received;  // the logger's transcript, line by line
};

// Starts a logger with LOGGER and extra options on COM6, runs script, stops it.
LoggerRun runAgainstLogger(const std::vector<std::string>& extra, const std::string& script)
{
    TempDir ports;
    TempDir work;
    std::string transcript = work.file("transcript.txt");
    std::vector<std::string> options = LOGGER;
    options.insert(options.end(), extra.begin(), extra.end());
    options.insert(options.end(), { "--transcript", transcript });
    LoggerSim sim;
    LoggerRun run;
    if (!sim.start(ports.path(), 6, options)) {
        ADD_FAILURE() << "logger-sim did not start";
        return run;
    }
    run.dialog = runDriver(script, ports.path(), work.path(), DIVISOR);
    sim.stop();
    std::istringstream in(readFile(transcript));
    for (std::string line; std::getline(in, line);)
        run.received.push_back(line);
    return run;
}

TEST(LogStatusJob, ShowsPointsBytesAndVersionsWhateverTheReplyLineEnds)
{
    const std::vector<std::string> variants[] = {
        {},
        { "--reply-line-end", "lf" },
        { "--reply-line-end", "cr" },
        { "--fault", "nmea-before-reply" },
    };
    std::vector<std::string> expected = STATUS_OPENED;
    expected.insert(expected.end(), { "text 4033 4 Points 64 Bytes",
        "text 4003 Version: HW WBT201 1.2, SW B0312, LOG L7", "text 4044 Ready", "exit 0" });
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.empty() ? "crlf" : variant.back());
        LoggerRun run = runAgainstLogger(variant, STATUS_SCRIPT);
        EXPECT_EQ(run.dialog.events, expected);
        EXPECT_EQ(run.received, joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }));
    }
}

TEST(LogStatusJob, CutsLongVersionsToTheStatusLine)
{
    // Each version fills a whole reply line; both texts are cut at 127 characters.
    const std::string hw(118, 'h'), sw(118, 's'), log(118, 'l');
    LoggerRun run = runAgainstLogger({ "--hw", hw, "--sw", sw, "--log", log }, STATUS_SCRIPT);
    const std::string versionText = ("HW " + hw + ", SW " + sw).substr(0, 127);
    EXPECT_EQ(eventsWithPrefix(run.dialog, "text 4003 ").back(),
        "text 4003 " + ("Version: " + versionText).substr(0, 127));
}

TEST(LogStatusJob, ShowsNothingMoreAfterARefusalOrAnUnusableReply)
{
    struct Case {
        const char* fault;
        std::vector<std::string> commands;
    } cases[] = {
        { "login-refused", LOGIN },
        { "login-blank", LOGIN },
        { "no-comma:@AL,05,09", joined({ LOGIN, POINTERS, LOGOUT }) },
        { "no-reply:@AL,05,01", joined({ LOGIN, POINTERS, LOGOUT }) },
        { "no-prefix:@AL,8,2", joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }) },
        { "nmea-only:@AL,8,3", joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }) },
    };
    // The resets stay: no result texts and no message box.
    std::vector<std::string> expected = STATUS_OPENED;
    expected.insert(expected.end(), { "text 4044 Ready", "exit 0" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        LoggerRun run = runAgainstLogger({ "--fault", c.fault }, STATUS_SCRIPT);
        EXPECT_EQ(run.dialog.events, expected);
        EXPECT_EQ(run.received, c.commands);
    }
}

// The Clear Log job's run with a line in the status line after the port was closed.
std::vector<std::string> clearRunSaying(const std::string& text)
{
    std::vector<std::string> run = CLEAR_RUN;
    run.insert(run.end() - 2, "text 4003 " + text);
    return run;
}

const std::vector<std::string> CONFIRMATION = joined({ LOGIN, POINTERS, LOGOUT });

TEST(ClearLogJob, ErasesTheLogAndAsksAgainBeforeTheStatusShowsItEmpty)
{
    // Erase, then ask the status: the erased logger reports an empty log.
    LoggerRun run = runAgainstLogger({}, CLEAR_SCRIPT + STATUS_SCRIPT);
    std::vector<std::string> expected = CLEAR_RUN;
    expected.pop_back();  // "exit 0" comes after the status job
    expected.insert(expected.end(), { "text 4033 - Points - Bytes", "text 4003 ", "text 4044 Open COM ...",
        "text 4044 COM Open !", "text 4033 0 Points 0 Bytes", "text 4003 Version: HW WBT201 1.2, SW B0312, LOG L7",
        "text 4044 Ready", "exit 0" });
    EXPECT_EQ(run.dialog.events, expected);
    EXPECT_EQ(run.received, joined({ LOGIN, POINTERS, ERASE, LOGOUT, CONFIRMATION, LOGIN, POINTERS, VERSIONS, LOGOUT }));
}

TEST(ClearLogJob, AnEraseToEqualPointersLeavesALoggerTheOtherJobsCallEmpty)
{
    // Erased to equal pointers: "Get Log Stat" counts no points, and "Get Log"
    // ends well with none, no file and no box.
    const std::string getLog = "press 4023\nwait 4044 Ready 20000\n";
    LoggerRun run = runAgainstLogger({ "--erase-to-equal" }, CLEAR_SCRIPT + STATUS_SCRIPT + getLog);
    const std::vector<std::string> stats = eventsWithPrefix(run.dialog, "text 4033 ");
    ASSERT_FALSE(stats.empty());
    EXPECT_EQ(stats.back(), "text 4033 0 Points 0 Bytes");
    EXPECT_NE(std::find(stats.begin(), stats.end(), "text 4033 0 Points 0 Bytes"), stats.end() - 1)
        << "Get Log Stat showed it too";
    // The result line is cleared as the job starts, then tells how it ended.
    EXPECT_EQ(eventsWithPrefix(run.dialog, "text 4040 "),
        (std::vector<std::string> { "text 4040 ", "text 4040 OK: 0 Points 0 Tracks" }));
    EXPECT_TRUE(eventsWithPrefix(run.dialog, "box ").size() == 1u) << "only the erase's question";
    // Each job after the erase fetched the one block at readStart, not the ring.
    EXPECT_EQ(std::count(run.received.begin(), run.received.end(), "@AL,05,03,0"), 3);
}

// A confirmed erase shows nothing of its own; every other end one line in
// the status line, named for what it was.
TEST(ClearLogJob, SilentWhenConfirmedAndOneStatusLineForEachFailure)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> events;
        std::vector<std::string> commands;  // empty: the erase and then any number of confirmations
    };
    const std::vector<std::string> erased = joined({ LOGIN, POINTERS, ERASE, LOGOUT, CONFIRMATION });
    const Case cases[] = {
        { "confirmed", {}, CLEAR_RUN, erased },
        // Equal pointers: the block at readStart, erased flash, tells the ring is empty.
        { "confirmed by equal pointers", { "--erase-to-equal" }, CLEAR_RUN,
            joined({ LOGIN, POINTERS, ERASE, LOGOUT, LOGIN, POINTERS, { "@AL,05,03,0" }, LOGOUT }) },
        { "the erase unanswered but done", { "--fault", "no-reply:@AL,05,06" }, CLEAR_RUN, erased },
        { "still holds points", { "--fault", "ignored:@AL,05,06" },
            clearRunSaying("Clear Log failed: the logger still holds 4 points"), {} },
        { "login refused", { "--fault", "login-refused" },
            clearRunSaying("Clear Log failed: the logger refused the login"), LOGIN },
        { "login timed out", { "--fault", "no-reply:@AL" },
            clearRunSaying("Clear Log failed: the logger did not answer the login"), LOGIN },
        { "line lost during the login", { "--fault", "hangup:@AL" },
            clearRunSaying("Clear Log failed: the line was lost during the login"), LOGIN },
        { "line lost during the pointers", { "--fault", "hangup:@AL,05,01" },
            clearRunSaying("Clear Log failed: the line was lost before the erase"), { "@AL", "@AL,05,01" } },
        { "line lost during the erase", { "--fault", "hangup:@AL,05,06" },
            clearRunSaying("Clear Log failed: the line was lost during the erase"), joined({ LOGIN, POINTERS, ERASE }) },
        // The erase command not written needs a link that refuses a write at
        // once: the Bluetooth table in tests/cli/bluetooth_e2e_test.cpp has that row.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggerRun run = runAgainstLogger(c.options, CLEAR_SCRIPT);
        EXPECT_EQ(run.dialog.events, c.events);
        if (!c.commands.empty()) {
            EXPECT_EQ(run.received, c.commands);
        } else {
            std::vector<std::string> first = joined({ LOGIN, POINTERS, ERASE, LOGOUT });
            ASSERT_GT(run.received.size(), first.size() + CONFIRMATION.size());
            EXPECT_EQ(std::vector<std::string>(run.received.begin(), run.received.begin() + 7), first);
        }
    }
}

TEST(ClearLogJob, OpensNoPortAfterCancel)
{
    LoggerRun run = runAgainstLogger({}, "answer cancel\npress 4034\nsleep 300\n");
    const std::vector<std::string> expected { "text 4005 6", "box Are You Sure?|Clear WB-201 Log Memory?",
        "box Achtung|Cancel", "exit 0" };
    EXPECT_EQ(run.dialog.events, expected);
    EXPECT_TRUE(run.received.empty());
}

} // namespace
