// Pointers, versions, status and erase against a logger played on a
// pseudo-terminal, with the commands it received checked in order.

#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "tests/logger/logger_peer.h"

#include "tests/logger/logger_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Each LoggerPeer in these tests is built with this bound, so a case with a silent command costs a
// fraction of a second.
constexpr int SHORT_TIMEOUT_MS = 150;

// A log that does not wrap counts writePos - readStart; otherwise the two stretches are added,
// (memEnd - readStart) + (writePos - memStart). Wrapped, 96 and 32 in a ring from 0 to 128 give 32
// + 32 = 64 bytes, and at 16 bytes a point 4 points. Equal pointers take the second way, so 48 and
// 48 give 80 + 48 = 128.
TEST(LogCounts, CountBytesAndPointsFromThePointers)
{
    // The largest value a pointer can hold. With readStart and memStart at MAX and the other two
    // at 0 the sum is -2 * MAX, which no 32-bit count can hold, so that row must fail instead of
    // wrapping round.
    const int MAX = INT32_MAX;
    struct Case {
        const char* name;
        LogInfo pointers;  // readStart, writePos, memStart, memEnd
        int result;
        // In the failing rows 555 and 55 are the values put in beforehand: a failure must leave
        // both counts as they were.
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
        // The row is copied and marked with values that no successful row expects, so a count that
        // was not written shows up.
        LogInfo info = c.pointers;
        info.byteCount = 555;
        info.pointCount = 55;
        // computeLogCounts has no business with the tracks; the 9 must come through unchanged in
        // successful and failing rows alike.
        info.trackCount = 9;
        LogInfo expected = info;
        expected.byteCount = c.byteCount;
        expected.pointCount = c.pointCount;
        EXPECT_EQ(computeLogCounts(&info), c.result);
        // Comparing the whole struct also catches a changed pointer or track count. The check of
        // byteCount after it repeats part of this so that a failure prints the number.
        EXPECT_TRUE(info == expected);
        EXPECT_EQ(info.byteCount, c.byteCount);
    }
}

// A logger that accepts the login and answers every query.
std::map<std::string, std::string> goodLogger()
{
    // The pointers are readStart 96, writePos 32, memStart 0 and memEnd 128, a wrapped log of 64
    // bytes or 4 points. The first pointer reply follows an NMEA sentence, so tests that use these
    // answers also check that foreign lines are skipped.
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
    // Assigning through the index replaces an answer that is there and would add one for a command
    // the good logger does not list.
    for (const auto& [command, answer] : changed)
        answers[command] = answer;
    return answers;
}

// A different value in each field, in the order readStart, writePos, memStart, memEnd, byteCount,
// pointCount, trackCount. What is still here after a query was not written by it.
constexpr LogInfo UNTOUCHED { 11, 22, 33, 44, 555, 55, 7 };

TEST(QueryLogStatus, AsksPointersAndVersionsBetweenLoginAndLogout)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    peer.answer(goodLogger());
    LogInfo info = UNTOUCHED;
    char version[VERSION_TEXT_SIZE] = "old";
    EXPECT_EQ(queryLogStatus(peer.port(), &info, version), LOG_OK);
    // stopAnswering hands back the commands in the order received, so this checks both that
    // nothing extra was sent and that the logout came last.
    EXPECT_EQ(peer.stopAnswering(), joined({ LOGIN, POINTERS, VERSIONS, LOGOUT }));
    // The track count goes from 7 to -1: the status query asks no tracks and marks them as
    // unknown.
    EXPECT_TRUE(info == (LogInfo { 96, 32, 0, 128, 64, 4, -1 }));
    EXPECT_STREQ(version, "HW HW1.0, SW SW2.1, LOG L3");
}

// The stop is between groups of commands, not within one. A failed login ends the session with no
// logout, since there is nothing to log out of. After a bad pointer the remaining pointers are
// still asked, then the versions are skipped. After a bad version the other versions are still
// asked.
TEST(QueryLogStatus, StopsAtTheFirstUnusableAnswerAndStillLogsOut)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> changed;  // answers that differ from a good logger's
        std::vector<std::string> commands;
        // A pointer without a usable reply is left as -1, while a negative one is stored as read,
        // here -16. Either makes the counts fail, so they keep 555 and 55. A failed login leaves
        // the whole struct alone.
        LogInfo info;
        // Most rows end in LOG_FAILED; only the unanswered login names another result, as a
        // time-out there is told apart from a refusal.
        LogResult result = LOG_FAILED;
    } cases[] = {
        { "login refused", { { "@AL", "@AL\r\n@AL,LoginFail\r\n" } }, LOGIN, UNTOUCHED },
        { "login unanswered", { { "@AL", "" } }, LOGIN, UNTOUCHED, LOG_TIMEOUT },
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
        EXPECT_EQ(queryLogStatus(peer.port(), &info, version), c.result);
        EXPECT_EQ(peer.stopAnswering(), c.commands);
        EXPECT_TRUE(info == c.info);
        // The text is written only once all three versions are in, so even a failure at one of
        // them leaves the old text whole.
        EXPECT_STREQ(version, "old");
    }
}

// queryVersions sends the three version commands and nothing else; login and logout are left to
// its caller, which is why the peer needs no answers for them.
TEST(QueryVersions, AcceptsEmptyVersionsAndCutsLongOnesToTheBuffer)
{
    const std::string longest(118, 'v');  // a full 126-character reply line less "@AL,8,x,"
    struct Case {
        std::string hw, sw, log;
        // For the longest versions, "HW " and 118 characters make 121, ", SW " brings it to 126,
        // and the cut at 127 leaves a single character of the second version and nothing of the
        // third.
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
        // Eight bytes more than queryVersions may use, so that a write past the end lands in
        // memory the test owns and can look at.
        char text[VERSION_TEXT_SIZE + 8];
        // No zero byte is left in the buffer, so the text compares equal only if queryVersions
        // ends it with one itself.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(queryVersions(peer.port(), text), LOG_OK);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(text[VERSION_TEXT_SIZE], '#');  // nothing written past the 128 bytes
        EXPECT_EQ(peer.stopAnswering(), VERSIONS);
    }
}

// A logger whose pointers the erase changes, played command by command.
// Pointers are readStart, writePos, memStart, memEnd.
struct ErasingLogger {
    // Wrapped: 64 bytes, 4 points. These pointers are reported until the erase shows.
    LogInfo before { 96, 32, 0, 128, 0, 0, 0 };
    // readStart at memEnd and writePos at memStart count (128 - 128) + (0 - 0) = 0 bytes, the form
    // of empty that needs no look at the flash.
    LogInfo after { 128, 0, 0, 128, 0, 0, 0 };  // as the erase leaves them
    // When false the erase command is still echoed as usual but changes nothing, so only asking
    // again can tell.
    bool eraseTakes = true;
    // Tries are counted by logins after the erase, refused ones included. With 3, the first two
    // confirmations still see the old pointers.
    int emptyFromTry = 1;         // the confirmation's try from which the erase shows
    int busyTries = 0;            // the confirmation's first tries whose login is refused
    std::string loginAfterErase = "@AL\r\n@AL,LoginOK\r\n";
    // This and the hang-up are looked at before anything else in answer(), so a command named here
    // has no effect on the logger either: a silent erase would not erase.
    std::string silentCommand;    // answered with nothing
    std::string refusedCommand;   // "@AL": the login refused
    std::string hangUpOn;         // the line hangs up on this command instead of an answer
    std::string silentOnce;       // answered with nothing the first time only
    // When false, the pointers after the erase are shown over a ring that still holds records,
    // which turns equal pointers into a full ring.
    bool erasesFlash = true;      // once the erase shows, the ring reads as erased flash

    bool erased = false;
    // Counted up in answer() at each login that gets as far as the login branch once erased is
    // set; it stays 0 if the erase did not take.
    int triesAfterErase = 0;

    // Where the erase showed, the ring reads as erased flash; elsewhere it holds records.
    bool shownEmpty() const { return erased && triesAfterErase >= emptyFromTry; }

    // A block request with equal pointers: the whole ring (smaller than a
    // block) from the address on, its checksum, the echo.
    std::string block(const std::string& command) const
    {
        const LogInfo& info = shownEmpty() ? after : before;
        // Both are needed: before the erase shows, the ring holds records whatever erasesFlash
        // says.
        bool blank = shownEmpty() && erasesFlash;
        // The lower bound of 0 matters because a negative difference would turn into a huge size
        // in the cast.
        std::string bytes(static_cast<std::size_t>(std::max(0, info.memEnd - info.memStart)), blank ? '\xFF' : '\x01');
        unsigned checksum = 0;
        // Taken as unsigned char so that 0xFF is not sign-extended and the checksum stays within
        // two hex digits. An even number of equal bytes cancels out: 128 bytes of either filling
        // give "00".
        for (unsigned char byte : bytes)
            checksum ^= byte;
        char line[16];
        std::snprintf(line, sizeof line, "%02X", checksum);
        // The order on the wire is the raw bytes, the checksum line, then the echo that ends the
        // reply.
        return bytes + "@AL,CS," + line + "\r\n" + command + "\r\n";
    }

    std::string pointer(const std::string& command) const
    {
        const LogInfo& info = shownEmpty() ? after : before;
        // The last branch takes whatever is left, so answer() must have dealt with the erase and
        // block commands before it calls this. Example: "@AL,05,01" before the erase gives
        // "@AL,05,01,96".
        int value = command == "@AL,05,01" ? info.readStart
            : command == "@AL,05,02"       ? info.writePos
            : command == "@AL,05,09"       ? info.memStart
                                           : info.memEnd;
        return command + "," + std::to_string(value) + "\r\n";
    }

    // The order of the checks matters: faults come first, and the two longer "@AL,05," commands,
    // block and erase, come before the general prefix that would otherwise answer them as
    // pointers.
    std::string answer(const std::string& command)
    {
        if (command == hangUpOn)
            return LoggerPeer::HANG_UP;
        if (command == silentCommand)
            return "";
        if (command == silentOnce) {
            // Cleared at its first use, so the same command is answered normally in the next
            // session.
            silentOnce.clear();
            return "";
        }
        if (command.rfind("@AL,05,03,", 0) == 0)
            return block(command);
        if (command == "@AL") {
            if (command == refusedCommand)
                return "@AL\r\n@AL,LoginFailed\r\n";
            if (!erased)
                return "@AL\r\n@AL,LoginOK\r\n";
            // Counted before the comparison, so the first login after the erase is try 1. With
            // busyTries 1 it is refused and try 2 gets in; the pointers asked next already see the
            // new count through shownEmpty().
            ++triesAfterErase;
            return triesAfterErase <= busyTries ? "@AL\r\n@AL,Busy\r\n" : loginAfterErase;
        }
        if (command == "@AL,05,06") {
            erased = eraseTakes;
            return "@AL,05,06\r\n";
        }
        if (command.rfind("@AL,05,", 0) == 0)
            return pointer(command);
        // Whatever is not handled above, the logout among it, is simply echoed.
        return command + "\r\n";
    }
};

// Short bounds, so that a logger that never empties ends the test soon.
EraseChecks quickChecks(std::function<bool()> keepGoing = {})
{
    EraseChecks checks;
    // An unanswered login takes about 150 ms and the pause 20 ms, so 600 ms leave room for about
    // three tries; the tests that run into the bound need at least two.
    checks.confirmMs = 600;
    checks.retryMs = 20;
    checks.keepGoing = std::move(keepGoing);
    return checks;
}

const std::vector<std::string> CONFIRMATION = joined({ LOGIN, POINTERS, LOGOUT });

// An echo of the erase command proves nothing, so the outcome rests on a new login and new
// pointers. Equal pointers are ambiguous and cost one more command, the block at readStart.
TEST(EraseLog, IsDoneOnlyWhenTheLoggerAskedAgainShowsAnEmptyMemory)
{
    struct Case {
        const char* name;
        ErasingLogger logger;
        EraseOutcome outcome;
        // Holds a number only if a confirmation could read the logger: 0 when confirmed, the
        // points still there when not, and nothing when no session after the erase got through.
        std::optional<int> pointsAfter;
        std::vector<std::string> commands;  // empty: from the first erase on, any number of tries
    };
    // Starts from a logger whose erase works and applies one change, so that a row states only
    // what differs.
    auto with = [](auto change) {
        ErasingLogger logger;
        change(logger);
        return logger;
    };
    const Case cases[] = {
        { "emptied to the ring's ends", {}, EraseOutcome::CONFIRMED, 0,
            joined({ LOGIN, POINTERS, ERASE, LOGOUT, CONFIRMATION }) },
        // Equal pointers are settled by the block at readStart: erased flash is an empty ring.
        { "emptied to equal pointers", with([](ErasingLogger& l) { l.after = { 0, 0, 0, 128, 0, 0, 0 }; }),
            EraseOutcome::CONFIRMED, 0,
            joined({ LOGIN, POINTERS, ERASE, LOGOUT, LOGIN, POINTERS, { "@AL,05,03,0" }, LOGOUT }) },
        { "empty only on the third try", with([](ErasingLogger& l) { l.emptyFromTry = 3; }), EraseOutcome::CONFIRMED,
            0, joined({ LOGIN, POINTERS, ERASE, LOGOUT, CONFIRMATION, CONFIRMATION, CONFIRMATION }) },
        { "a busy logger refuses the first login after the erase",
            with([](ErasingLogger& l) { l.busyTries = 1; }), EraseOutcome::CONFIRMED, 0,
            joined({ LOGIN, POINTERS, ERASE, LOGOUT, LOGIN, CONFIRMATION }) },
        { "the erase did not take", with([](ErasingLogger& l) { l.eraseTakes = false; }), EraseOutcome::NOT_EMPTY, 4,
            {} },
        { "equal pointers over records after the erase are a full ring",
            with([](ErasingLogger& l) {
                // Equal pointers count the full ring, 128 bytes or 8 points, and the records in
                // the block keep them from being taken for an empty one.
                l.after = { 48, 48, 0, 128, 0, 0, 0 };
                l.erasesFlash = false;
            }),
            EraseOutcome::NOT_EMPTY, 8, {} },
        // The pointers before the erase unanswered, the erase ignored: the
        // full ring's records tell, not the lack of pointers to compare with.
        { "a full ring, the pointers before unread, the erase ignored",
            with([](ErasingLogger& l) {
                l.before = { 48, 48, 0, 128, 0, 0, 0 };
                // memEnd stays unanswered in the first session only. The erase is sent all the
                // same: eraseLog does not need the pointers before it, unlike eraseDownloadedLog,
                // which refuses to go on without them.
                l.silentOnce = "@AL,05,10";
                l.eraseTakes = false;
            }),
            EraseOutcome::NOT_EMPTY, 8, {} },
        { "no answer after the erase", with([](ErasingLogger& l) { l.loginAfterErase = ""; }),
            EraseOutcome::UNCONFIRMED, std::nullopt, {} },
        { "login refused", with([](ErasingLogger& l) { l.refusedCommand = "@AL"; }), EraseOutcome::LOGIN_REFUSED,
            std::nullopt, LOGIN },
        { "login unanswered", with([](ErasingLogger& l) { l.silentCommand = "@AL"; }), EraseOutcome::LOGIN_TIMEOUT,
            std::nullopt, LOGIN },
        { "the line lost during the login", with([](ErasingLogger& l) { l.hangUpOn = "@AL"; }),
            EraseOutcome::LOGIN_LOST, std::nullopt, LOGIN },
        { "the line lost during the pointers", with([](ErasingLogger& l) { l.hangUpOn = "@AL,05,02"; }),
            EraseOutcome::POINTERS_LOST, std::nullopt, { "@AL", "@AL,05,01", "@AL,05,02" } },
        { "the line lost during the erase", with([](ErasingLogger& l) { l.hangUpOn = "@AL,05,06"; }),
            EraseOutcome::LINE_LOST, std::nullopt, joined({ LOGIN, POINTERS, ERASE }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        // A copy, because the cases are const and answering changes the logger's state. The peer
        // holds a reference to it, so it must live until stopAnswering.
        ErasingLogger logger = c.logger;
        peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
        EraseReport report = eraseLog(peer.port(), quickChecks());
        std::vector<std::string> commands = peer.stopAnswering();
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.pointsAfter, c.pointsAfter);
        if (!c.commands.empty()) {
            EXPECT_EQ(commands, c.commands);
        } else {
            // Asked again until the bound: more than one confirmation.
            std::vector<std::string> first = joined({ LOGIN, POINTERS, ERASE, LOGOUT });
            // Must stop the test case here if it fails, as the next check reads the first seven
            // commands: one login, four pointers, the erase and the logout.
            ASSERT_GT(commands.size(), first.size());
            EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 7), first);
            // One login before the erase and at least two confirmations after it.
            EXPECT_GE(std::count(commands.begin(), commands.end(), "@AL"), 3);
        }
    }
}

TEST(EraseLog, AStopBeforeTheEraseSendsNoneAndACommandNotWrittenIsAFailedErase)
{
    {
        SCOPED_TRACE("stopped");
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        ErasingLogger logger;
        peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
        // keepGoing is asked after the pointers and before the erase. The stop is honoured there,
        // and the session is still closed with a logout.
        EraseReport report = eraseLog(peer.port(), quickChecks([] { return false; }));
        EXPECT_EQ(report.outcome, EraseOutcome::STOPPED);
        EXPECT_EQ(peer.stopAnswering(), joined({ LOGIN, POINTERS, LOGOUT }));
    }
    {
        SCOPED_TRACE("the line gone just before the erase is written");
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        ErasingLogger logger;
        peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
        // The callback serves as a hook between the pointers and the erase: it cuts the line at
        // that point and returns true, so that eraseLog goes on and its write fails.
        EraseReport report = eraseLog(peer.port(), quickChecks([&peer] {
            peer.hangUpNow();
            return true;
        }));
        // Distinct from LINE_LOST, where the command did reach the logger and may have erased it.
        // Here the log is surely untouched.
        EXPECT_EQ(report.outcome, EraseOutcome::NOT_SENT);
        EXPECT_FALSE(report.pointsAfter);
        EXPECT_EQ(peer.stopAnswering(), joined({ LOGIN, POINTERS }));
    }
}

TEST(EraseLog, AStopEndsTheConfirmationSoon)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    ErasingLogger logger;
    logger.eraseTakes = false;
    peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
    EraseChecks checks = quickChecks();
    // Both bounds are far above the time the test allows, so only the stop can end the
    // confirmation in time.
    checks.confirmMs = 20000;
    checks.retryMs = 5000;
    // The stop comes a while after the erase was sent, during the first pause.
    auto start = std::chrono::steady_clock::now();
    // True for the first second, long enough for the login, the pointers, the erase and a first
    // confirmation, and false from then on.
    checks.keepGoing = [start] { return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000); };
    EraseReport report = eraseLog(peer.port(), checks);
    // Taken before the peer is stopped, so that its shutdown does not count.
    auto took = std::chrono::steady_clock::now() - start;
    peer.stopAnswering();
    // A stop after the erase does not give STOPPED: the last confirmation's finding is kept, here
    // the 4 points that are still there.
    EXPECT_EQ(report.outcome, EraseOutcome::NOT_EMPTY);
    EXPECT_EQ(report.pointsAfter, 4);
    // The limit lies between the stop at 1 s and the end of a full pause after 5 s, so waiting the
    // pause out would fail.
    EXPECT_LT(took, std::chrono::milliseconds(4000)) << "the 5 s pause was not cut short";
}

// The pointers read just before the erase are compared with those of the download, and any
// difference keeps the log. A writePos of 48 instead of 32 means one more record of 16 bytes,
// which an erase would lose.
TEST(EraseDownloadedLog, ErasesOnlyALogThatHoldsWhatWasDownloaded)
{
    // The erasing logger's pointers before the erase: readStart 96, writePos 32, ring 0 to 128.
    const LogInfo downloaded { 96, 32, 0, 128, 64, 4, 1 };
    struct Case {
        const char* name;
        LogInfo before;
        std::string silentCommand;
        std::string hangUpOn;
        EraseOutcome outcome;
        std::vector<std::string> commands;
    };
    // The counts can stay 0, since the logger sends only the four pointers.
    const LogInfo same = { 96, 32, 0, 128, 0, 0, 0 };
    const Case cases[] = {
        { "unchanged", same, "", "", EraseOutcome::CONFIRMED, joined({ LOGIN, POINTERS, ERASE, LOGOUT, CONFIRMATION }) },
        { "new points since", { 96, 48, 0, 128, 0, 0, 0 }, "", "", EraseOutcome::LOG_CHANGED,
            joined({ LOGIN, POINTERS, LOGOUT }) },
        { "read start moved", { 112, 32, 0, 128, 0, 0, 0 }, "", "", EraseOutcome::LOG_CHANGED,
            joined({ LOGIN, POINTERS, LOGOUT }) },
        { "a pointer unanswered", same, "@AL,05,10", "", EraseOutcome::POINTERS_UNREAD,
            joined({ LOGIN, POINTERS, LOGOUT }) },
        { "the line lost during the pointers", same, "", "@AL,05,09", EraseOutcome::POINTERS_LOST,
            { "@AL", "@AL,05,01", "@AL,05,02", "@AL,05,09" } },
        { "login unanswered", same, "@AL", "", EraseOutcome::LOGIN_TIMEOUT, LOGIN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerPeer peer(SHORT_TIMEOUT_MS);
        ASSERT_TRUE(peer.ok());
        ErasingLogger logger;
        logger.before = c.before;
        logger.silentCommand = c.silentCommand;
        logger.hangUpOn = c.hangUpOn;
        peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
        EXPECT_EQ(eraseDownloadedLog(peer.port(), downloaded, quickChecks()).outcome, c.outcome);
        EXPECT_EQ(peer.stopAnswering(), c.commands);
        // Looks at the logger itself, not the report: in each row that is not confirmed, nothing
        // may have been erased.
        EXPECT_EQ(logger.erased, c.outcome == EraseOutcome::CONFIRMED);
    }
}

TEST(ErasedPointers, EitherEmptyFormCountsButEqualPointersOverDataDoNot)
{
    // after as queryLogInfo leaves it: equal pointers over erased flash have
    // their counts set to 0, over data they count the full ring.
    struct Case {
        const char* name;
        LogInfo after;
        bool erased;
    };
    // Equal pointers are told apart by their counts alone, 0 or the full ring. Moving only
    // readStart to memEnd leaves the stretch from memStart to writePos, 32 bytes or 2 points. The
    // last row is equal with counts of 0 too, yet negative pointers must not pass for an empty
    // log.
    const Case cases[] = {
        { "readStart at memEnd, writePos at memStart", { 128, 0, 0, 128, 0, 0, -1 }, true },
        { "equal pointers over erased flash", { 0, 0, 0, 128, 0, 0, -1 }, true },
        { "equal pointers mid-ring over erased flash", { 64, 64, 0, 128, 0, 0, -1 }, true },
        { "equal pointers over data: a full ring", { 64, 64, 0, 128, 128, 8, -1 }, false },
        { "points left", { 96, 32, 0, 128, 64, 4, -1 }, false },
        { "only readStart moved to memEnd", { 128, 32, 0, 128, 32, 2, -1 }, false },
        { "unusable pointers", { -1, -1, 0, 128, 0, 0, -1 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(erasedPointers(c.after), c.erased);
    }
}

// The line is lost at the second of the four pointers. That must not look like a pointer left
// unanswered, since on a lost line there is no use in asking further or logging out.
TEST(QueryLogInfo, PointersCutOffByALostLineAreALostLine)
{
    LoggerPeer peer(SHORT_TIMEOUT_MS);
    ASSERT_TRUE(peer.ok());
    ErasingLogger logger;
    logger.hangUpOn = "@AL,05,02";
    peer.answerWith([&logger](const std::string& command) { return logger.answer(command); });
    LogInfo info {};
    EXPECT_EQ(queryLogInfo(peer.port(), &info), LOG_LINE_LOST);
    peer.stopAnswering();
}

} // namespace
