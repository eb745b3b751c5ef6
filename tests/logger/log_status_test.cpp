// Pointers, versions, status and erase against a logger played on a
// pseudo-terminal, with the commands it received checked in order.

#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "tests/logger/logger_peer.h"

#include "tests/logger/logger_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

constexpr int SHORT_TIMEOUT_MS = 150;

TEST(LogCounts, CountBytesAndPointsFromThePointers)
{
    const int MAX = INT32_MAX;
    struct Case {
        const char* name;
        LogInfo pointers;  // readStart, writePos, memStart, memEnd
        int result;
        int byteCount;
        int pointCount;
    } cases[] = {
        { "plain", { 16, 80, 0, 128, 0, 0, 0 }, LOG_OK, 64, 4 },
        { "wrapped", { 96, 32, 0, 128, 0, 0, 0 }, LOG_OK, 64, 4 },
        { "equal pointers: a full ring", { 48, 48, 0, 128, 0, 0, 0 }, LOG_OK, 128, 8 },
        { "a remainder is dropped", { 0, 40, 0, 128, 0, 0, 0 }, LOG_OK, 40, 2 },
        { "the whole 31-bit range", { 0, MAX, 0, MAX, 0, 0, 0 }, LOG_OK, MAX, MAX / 16 },
        { "wrapped over the whole range", { MAX, MAX, 0, MAX, 0, 0, 0 }, LOG_OK, MAX, MAX / 16 },
        // Nothing checks the pointers against the ring: a ring that starts
        // past writePos gives a negative count, truncated toward zero.
        { "ring start past writePos", { 96, 32, 100, 40, 0, 0, 0 }, LOG_OK, -124, -7 },
        { "a count below 32 bits", { MAX, 0, MAX, 0, 0, 0, 0 }, LOG_FAILED, 555, 55 },
        { "negative readStart", { -1, 80, 0, 128, 0, 0, 0 }, LOG_FAILED, 555, 55 },
        { "negative memEnd", { 16, 80, 0, INT_MIN, 0, 0, 0 }, LOG_FAILED, 555, 55 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogInfo info = c.pointers;
        info.byteCount = 555;
        info.pointCount = 55;
        info.trackCount = 9;
        LogInfo expected = info;
        expected.byteCount = c.byteCount;
        expected.pointCount = c.pointCount;
        EXPECT_EQ(computeLogCounts(&info), c.result);
        EXPECT_TRUE(info == expected);
        EXPECT_EQ(info.byteCount, c.byteCount);
    }
}

// A logger that accepts the login and answers every query.
std::map<std::string, std::string> goodLogger()
{
    return {
        { "@AL", "@AL\r\n@AL,LoginOK\r\n" },
        { "@AL,05,01", "$GPGGA,x*00\r\n@AL,05,01,96\r\n" },
        { "@AL,05,02", "@AL,05,02,32\r\n" },
        { "@AL,05,09", "@AL,05,09,0\r\n" },
        { "@AL,05,10", "@AL,05,10,128\r\n" },
        { "@AL,8,1", "@AL,8,1,HW1.0\r\n" },
        { "@AL,8,2", "@AL,8,2,SW2.1\r\n" },
        { "@AL,8,3", "@AL,8,3,L3\r\n" },
        { "@AL,05,06", "@AL,05,06\r\n" },
        { "@AL,02,01", "@AL,02,01\r\n" },
    };
}

// A good logger whose answers to some commands are changed.
std::map<std::string, std::string> goodLoggerExcept(const std::map<std::string, std::string>& changed)
{
    std::map<std::string, std::string> answers = goodLogger();
    for (const auto& [command, answer] : changed)
        answers[command] = answer;
    return answers;
}

constexpr LogInfo UNTOUCHED { 11, 22, 33, 44, 555, 55, 7 };

TEST(QueryLogStatus, AsksPointersAndVersionsBetweenLoginAndLogout)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    peer.answer(goodLogger());
    LogInfo info = UNTOUCHED;
    char version[VERSION_TEXT_SIZE] = "old";
    EXPECT_EQ(queryLogStatus(peer.port(), &info, version), LOG_OK);
    EXPECT_EQ(peer.stopAnswering(), joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }));
    EXPECT_TRUE(info == (LogInfo { 96, 32, 0, 128, 64, 4, -1 }));
    EXPECT_STREQ(version, "HW HW1.0, SW SW2.1, LOG L3");
}

TEST(QueryLogStatus, StopsAtTheFirstUnusableAnswerAndStillLogsOut)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> changed;  // answers that differ from a good logger's
        std::vector<std::string> commands;
        LogInfo info;
    } cases[] = {
        { "login refused", { { "@AL", "@AL\r\n@AL,LoginFail\r\n" } }, LOGIN, UNTOUCHED },
        { "login unanswered", { { "@AL", "" } }, LOGIN, UNTOUCHED },
        { "pointer reply without comma", { { "@AL,05,09", "@AL,05,09\r\n" } },
            joined({ LOGIN, POINTERS, LOGOUT }), { 96, 32, -1, 128, 555, 55, -1 } },
        { "negative pointer", { { "@AL,05,01", "@AL,05,01,-16\r\n" } },
            joined({ LOGIN, POINTERS, LOGOUT }), { -16, 32, 0, 128, 555, 55, -1 } },
        { "pointer unanswered", { { "@AL,05,02", "" } },
            joined({ LOGIN, POINTERS, LOGOUT }), { 96, -1, 0, 128, 555, 55, -1 } },
        { "version reply for another command", { { "@AL,8,2", "@AL,8,1,HW1.0\r\n" } },
            joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }), { 96, 32, 0, 128, 64, 4, -1 } },
        { "version unanswered", { { "@AL,8,1", "" } },
            joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }), { 96, 32, 0, 128, 64, 4, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        peer.answer(goodLoggerExcept(c.changed));
        LogInfo info = UNTOUCHED;
        char version[VERSION_TEXT_SIZE] = "old";
        EXPECT_EQ(queryLogStatus(peer.port(), &info, version), LOG_FAILED);
        EXPECT_EQ(peer.stopAnswering(), c.commands);
        EXPECT_TRUE(info == c.info);
        EXPECT_STREQ(version, "old");
    }
}

TEST(QueryVersions, AcceptsEmptyVersionsAndCutsLongOnesToTheBuffer)
{
    const std::string longest(118, 'v');  // a full 126-character reply line less "@AL,8,x,"
    struct Case {
        std::string hw, sw, log;
        std::string text;
    } cases[] = {
        { "A", "", "C", "HW A, SW , LOG C" },
        { longest, longest, longest, ("HW " + longest + ", SW " + longest).substr(0, VERSION_TEXT_SIZE - 1) },
    };
    for (const Case& c : cases) {
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        peer.answer({ { "@AL,8,1", "@AL,8,1," + c.hw + "\r\n" }, { "@AL,8,2", "@AL,8,2," + c.sw + "\r\n" },
            { "@AL,8,3", "@AL,8,3," + c.log + "\r\n" } });
        char text[VERSION_TEXT_SIZE + 8];
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(queryVersions(peer.port(), text), LOG_OK);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(text[VERSION_TEXT_SIZE], '#');  // nothing written past the 128 bytes
        EXPECT_EQ(peer.stopAnswering(), VERSIONS);
    }
}

TEST(EraseLog, CountsAsDoneWhateverTheEraseAnswerAndLogsOut)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> changed;
        bool keepGoing;  // false: a stop was asked for before the erase
        int result;
        std::vector<std::string> commands;
    } cases[] = {
        { "answered", {}, true, LOG_OK, { "@AL", "@AL,05,06", "@AL,02,01" } },
        { "erase unanswered", { { "@AL,05,06", "" } }, true, LOG_OK, { "@AL", "@AL,05,06", "@AL,02,01" } },
        { "erase answered with an error", { { "@AL,05,06", "@AL,Error\r\n" } }, true, LOG_OK,
            { "@AL", "@AL,05,06", "@AL,02,01" } },
        { "login refused", { { "@AL", "@AL\r\n@AL,LoginOK \r\n" } }, true, LOG_FAILED, { "@AL" } },
        { "stopped: no erase, still the logout", {}, false, LOG_FAILED, { "@AL", "@AL,02,01" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        peer.answer(goodLoggerExcept(c.changed));
        EXPECT_EQ(eraseLog(peer.port(), [&c] { return c.keepGoing; }), c.result);
        EXPECT_EQ(peer.stopAnswering(), c.commands);
    }
}

TEST(EraseDownloadedLog, ErasesOnlyALogThatHoldsWhatWasDownloaded)
{
    // The good logger's pointers: readStart 96, writePos 32, ring 0 to 128.
    const LogInfo downloaded { 96, 32, 0, 128, 64, 4, 1 };
    struct Case {
        const char* name;
        std::map<std::string, std::string> changed;
        GuardedEraseResult result;
        std::vector<std::string> commands;
    } cases[] = {
        { "unchanged", {}, ERASE_DONE, joined({ LOGIN, POINTERS, ERASE, LOGOUT }) },
        { "new points since", { { "@AL,05,02", "@AL,05,02,48\r\n" } }, ERASE_LOG_CHANGED,
            joined({ LOGIN, POINTERS, LOGOUT }) },
        { "read start moved", { { "@AL,05,01", "@AL,05,01,112\r\n" } }, ERASE_LOG_CHANGED,
            joined({ LOGIN, POINTERS, LOGOUT }) },
        { "pointer unanswered", { { "@AL,05,10", "" } }, ERASE_LOG_CHANGED, joined({ LOGIN, POINTERS, LOGOUT }) },
        { "login refused", { { "@AL", "@AL\r\n@AL,LoginFail\r\n" } }, ERASE_REFUSED, LOGIN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        peer.answer(goodLoggerExcept(c.changed));
        EXPECT_EQ(eraseDownloadedLog(peer.port(), downloaded), c.result);
        EXPECT_EQ(peer.stopAnswering(), c.commands);
    }
}

} // namespace
