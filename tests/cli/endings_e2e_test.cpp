// How commands end on the command line, end to end against logger-sim:
// `hovi erase` and `hovi download --erase-after` say "erased" only when the
// logger, asked again, shows an empty memory, and name every other end for
// what it was; a failed login is told as refused, unanswered or lost, and so
// is a line lost while the pointers are asked; `hovi live --log` whose text
// log cannot be written says so and exits 4.

#include "tests/cli/command_run.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

using json = nlohmann::json;

constexpr int COM = 6;
// Two tracks of 20 points, one block.
const std::vector<std::string> SMALL_LOG = { "--tracks", "2", "--points-per-track", "20" };
constexpr int SMALL_POINTS = 40;
// A logger that never empties is asked again for this long.
const std::string ERASE_CHECK = "HOVI_ERASE_CHECK_MS=1500";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Erase : public ::testing::Test {
protected:
    TempDir ports;
    TempDir work;
    TempDir config;

    CommandRun hovi(const std::vector<std::string>& args)
    {
        return runCommand(plus({ binPath("hovi") }, args),
            { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=", "XDG_CONFIG_HOME=" + config.path(), ERASE_CHECK },
            work.path());
    }
    // The logger's points by `status --json`; -1 when that fails (a logger that hung up is gone).
    int pointsOnLogger()
    {
        CommandRun run = hovi({ "status", "--json" });
        json status = json::parse(run.out, nullptr, false);
        return run.exitCode == 0 && status.is_object() ? status["points"].get<int>() : -1;
    }
};

// One row of the erase table: the logger's fault, what the command says and
// what the logger holds afterwards.
struct EraseRow {
    const char* what;
    std::vector<std::string> sim;
    int exitCode;
    const char* said;   // part of stdout when the exit code is 0, else of stderr
    int pointsAfter;    // -1: not asked (the simulator hung up and is gone)
};

TEST_F(Erase, EraseSaysErasedOnlyWhenTheLoggerShowsAnEmptyMemory)
{
    const EraseRow rows[] = {
        { "confirmed", {}, 0, "The logger's memory was erased", 0 },
        // Both pointers equal: the status counts a full ring, the erase an empty memory.
        { "confirmed by equal pointers", { "--erase-to-equal" }, 0, "The logger's memory was erased", -1 },
        { "still holds points", { "--fault", "ignored:@AL,05,06" }, 1,
            "the logger still holds 40 points: the erase did not take; try again", SMALL_POINTS },
        // Only the erase's login fails: the status afterwards is let in.
        { "login refused", { "--fault", "login-refused:@AL#1" }, 1, "refused the login; nothing was erased",
            SMALL_POINTS },
        { "login timed out", { "--fault", "no-reply:@AL#1" }, 1,
            "did not answer the login (read time-out); nothing was erased", SMALL_POINTS },
        { "line lost during the login", { "--fault", "hangup:@AL" }, 1,
            "line was closed during the login; nothing was erased", -1 },
        { "line lost during the pointers", { "--fault", "hangup:@AL,05,02" }, 1,
            "closed while its memory pointers were asked; nothing was erased", -1 },
        { "line lost during the erase", { "--fault", "hangup:@AL,05,06" }, 1,
            "closed during the erase, so it is not known whether it took", -1 },
        // The erase command not written needs a link that refuses a write at
        // once: the Bluetooth table in bluetooth_e2e_test.cpp has that row.
    };
    for (const EraseRow& row : rows) {
        SCOPED_TRACE(row.what);
        LoggerSim sim;
        ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, row.sim)));
        CommandRun run = hovi({ "erase", "--yes" });
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        if (row.exitCode == 0) {
            EXPECT_TRUE(contains(run.out, row.said)) << run.out;
        } else {
            EXPECT_TRUE(contains(run.err, row.said)) << run.err;
            EXPECT_FALSE(contains(run.out, "erased")) << run.out;
            EXPECT_FALSE(contains(run.err, "refused") && !contains(row.said, "refused"))
                << "a failure other than a refusal told as one: " << run.err;
        }
        if (row.pointsAfter >= 0) {
            EXPECT_EQ(pointsOnLogger(), row.pointsAfter);
        }
    }
}

// The erase after a download: the download whole in every row, the erase's
// own end in `erased` and `points_after_erase`.
struct EraseAfterRow {
    const char* what;
    std::vector<std::string> sim;
    bool erased;
    json pointsAfter;
    const char* said;  // part of stderr; "" none
};

TEST_F(Erase, EraseAfterReportsErasedOnlyWhenConfirmed)
{
    const EraseAfterRow rows[] = {
        { "confirmed", {}, true, 0, "" },
        { "confirmed by equal pointers", { "--erase-to-equal" }, true, 0, "" },
        { "still holds points", { "--fault", "ignored:@AL,05,06" }, false, SMALL_POINTS,
            "the logger still holds 40 points: the erase did not take" },
        // The second login is the erase's.
        { "login refused", { "--fault", "login-refused:@AL#2" }, false, nullptr, "refused the login" },
        { "login timed out", { "--fault", "no-reply:@AL#2" }, false, nullptr, "did not answer the login" },
        { "line lost during the login", { "--fault", "hangup:@AL#2" }, false, nullptr,
            "line was closed during the login" },
        { "line lost during the pointers", { "--fault", "hangup:@AL,05,01#2" }, false, nullptr,
            "closed while its memory pointers were asked" },
        { "line lost during the erase", { "--fault", "hangup:@AL,05,06" }, false, nullptr,
            "closed during the erase, so it is not known whether it took" },
        // The erase command not written: in bluetooth_e2e_test.cpp, as above.
    };
    for (const EraseAfterRow& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir folder;
        LoggerSim sim;
        ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, row.sim)));
        CommandRun run = hovi({ "download", "--erase-after", "--json", "-d", folder.path() });
        EXPECT_EQ(run.exitCode, row.erased ? 0 : 1) << run.err;
        json report = json::parse(run.out, nullptr, false);
        ASSERT_TRUE(report.is_object()) << run.out;
        EXPECT_EQ(report["result"], "ok");
        EXPECT_EQ(report["points"], SMALL_POINTS);
        EXPECT_EQ(report["erased"], row.erased);
        EXPECT_EQ(report["points_after_erase"], row.pointsAfter);
        if (*row.said)
            EXPECT_TRUE(contains(run.err, row.said)) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

TEST_F(Erase, EraseAfterInTextSaysWhyNotErased)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, { "--fault", "ignored:@AL,05,06" })));
    CommandRun run = hovi({ "download", "--erase-after" });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.out, "Not erased: the logger still holds 40 points")) << run.out;
    EXPECT_FALSE(contains(run.out, "memory was erased")) << run.out;
}

// A login that is not answered, or a line that goes during it or during the
// pointers, is told as such by download and status, not as a refusal.
struct LoginRow {
    const char* what;
    std::vector<std::string> sim;
    const char* result;
    const char* said;
};

TEST_F(Erase, DownloadAndStatusNameATimedOutOrLostLogin)
{
    const LoginRow rows[] = {
        { "login refused", { "--fault", "login-refused" }, "login refused", "the logger refused the login" },
        { "login timed out", { "--fault", "no-reply:@AL" }, "timeout", "did not answer the login (read time-out)" },
        { "line lost during the login", { "--fault", "hangup:@AL" }, "lost", "line was closed during the login" },
        { "line lost during the pointers", { "--fault", "hangup:@AL,05,09" }, "lost",
            "line was closed while its memory pointers were asked" },
    };
    for (const LoginRow& row : rows) {
        SCOPED_TRACE(row.what);
        {
            LoggerSim sim;
            ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, row.sim)));
            CommandRun run = hovi({ "download", "--json" });
            EXPECT_EQ(run.exitCode, 1) << run.err;
            json report = json::parse(run.out, nullptr, false);
            ASSERT_TRUE(report.is_object()) << run.out;
            EXPECT_EQ(report["result"], row.result);
            EXPECT_TRUE(contains(run.err, row.said)) << run.err;
        }
        {
            LoggerSim sim;
            ASSERT_TRUE(sim.start(ports.path(), COM, plus(SMALL_LOG, row.sim)));
            CommandRun run = hovi({ "status" });
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_TRUE(contains(run.err, row.said)) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST_F(Erase, LiveWhoseTextLogFailsSaysSoAndExitsFour)
{
    LoggerSim sim;
    ASSERT_TRUE(sim.start(ports.path(), COM, { "--nmea-rate", "10" }));
    CommandRun run;
    {
        // A full disk for hovi: its log takes the header and part of the first cycles.
        FileSizeLimit limit(600);
        run = hovi({ "live", "--log", "--count", "6" });
    }
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "the NMEA log in the folder hovi runs in is cut short")) << run.err;
    // The live view went on to its count.
    EXPECT_GE(std::count(run.out.begin(), run.out.end(), '\n'), 6) << run.out;
}

} // namespace
