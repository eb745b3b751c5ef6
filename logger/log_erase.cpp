#include "logger/log_erase.h"

#include "platform/monotonic_clock.h"

#include <algorithm>
#include <cstring>

namespace {

const char ERASE_COMMAND[] = "@AL,05,06";
// The pause between two tries is slept in slices this long, so a stop ends it soon.
constexpr int PAUSE_SLICE_MS = 50;

bool samePointers(const LogInfo& a, const LogInfo& b)
{
    return a.readStart == b.readStart && a.writePos == b.writePos && a.memStart == b.memStart && a.memEnd == b.memEnd;
}

bool keepGoing(const EraseChecks& checks)
{
    return !checks.keepGoing || checks.keepGoing();
}

EraseOutcome loginFailure(LogResult login)
{
    switch (login) {
    case LOG_TIMEOUT: return EraseOutcome::LOGIN_TIMEOUT;
    case LOG_LINE_LOST: return EraseOutcome::LOGIN_LOST;
    default: return EraseOutcome::LOGIN_REFUSED;
    }
}

// Sleeps pauseMs, or less when a stop comes or deadlineNs passes; false after a stop.
bool pause(const EraseChecks& checks, int pauseMs, int64_t deadlineNs)
{
    int64_t until = std::min(deadlineAfterMs(pauseMs), deadlineNs);
    while (!deadlinePassed(until)) {
        if (!keepGoing(checks))
            return false;
        sleepUntil(std::min(until, deadlineAfterMs(PAUSE_SLICE_MS)));
    }
    return keepGoing(checks);
}

// After the erase and its logout: logs in again and reads the pointers until
// they show an empty memory or checks.confirmMs has passed. A flash erase may
// keep the logger from answering for a while, so a refused or silent login
// is tried again too.
EraseReport confirmErase(SerialPort& port, const EraseChecks& checks)
{
    EraseReport report;
    int64_t deadline = deadlineAfterMs(checks.confirmMs);
    for (bool first = true;; first = false) {
        if (!first && !pause(checks, checks.retryMs, deadline))
            break;
        // A late answer to the try before must not pass for this one's.
        discardInput(port);
        if (loggerLogin(port) == LOG_OK) {
            LogInfo after {};
            LogResult read = queryLogInfo(port, &after);
            if (read != LOG_LINE_LOST)
                loggerLogout(port);
            if (read == LOG_OK) {
                report.pointsAfter = after.pointCount;
                if (erasedPointers(after)) {
                    report.pointsAfter = 0;
                    report.outcome = EraseOutcome::CONFIRMED;
                    return report;
                }
            }
        }
        if (portLineLost(port)) {
            report.outcome = EraseOutcome::LINE_LOST;
            return report;
        }
        if (deadlinePassed(deadline))
            break;
    }
    report.outcome = report.pointsAfter ? EraseOutcome::NOT_EMPTY : EraseOutcome::UNCONFIRMED;
    return report;
}

// The erase in command mode, the logout, the confirmation.
EraseReport sendErase(SerialPort& port, const EraseChecks& checks)
{
    int written = sendCommand(port, ERASE_COMMAND);
    if (written != static_cast<int>(std::strlen(ERASE_COMMAND)) + 1) {
        if (!portLineLost(port))
            loggerLogout(port);
        return { EraseOutcome::NOT_SENT, {} };
    }
    // The answer is not examined: only the pointers read afterwards tell.
    char reply[REPLY_LINE_SIZE];
    readReply(port, reply, REPLY_LINE_SIZE);
    if (portLineLost(port))
        return { EraseOutcome::LINE_LOST, {} };
    loggerLogout(port);
    return confirmErase(port, checks);
}

// Login and the pointers; then, unless guard says the log moved on since, the erase.
EraseReport erase(SerialPort& port, const LogInfo* downloaded, const EraseChecks& checks)
{
    LogResult login = loggerLogin(port);
    if (login != LOG_OK)
        return { loginFailure(login), {} };
    LogInfo before {};
    LogResult read = queryLogInfo(port, &before);
    if (read == LOG_LINE_LOST)
        return { EraseOutcome::POINTERS_LOST, {} };
    EraseOutcome refusal = EraseOutcome::CONFIRMED;
    if (downloaded && read != LOG_OK)
        refusal = EraseOutcome::POINTERS_UNREAD;
    else if (downloaded && !samePointers(before, *downloaded))
        refusal = EraseOutcome::LOG_CHANGED;
    else if (!keepGoing(checks))
        refusal = EraseOutcome::STOPPED;
    if (refusal != EraseOutcome::CONFIRMED) {
        loggerLogout(port);
        return { refusal, {} };
    }
    // Pointers that could not be read still let an erase asked for go out:
    // its confirmation rests on what the logger shows afterwards alone.
    return sendErase(port, checks);
}

} // namespace

bool erasedPointers(const LogInfo& after)
{
    if (after.readStart < 0 || after.writePos < 0 || after.memStart < 0 || after.memEnd < 0)
        return false;
    bool ringEnds = after.readStart == after.memEnd && after.writePos == after.memStart;
    return ringEnds || (after.readStart == after.writePos && after.byteCount == 0);
}

EraseReport eraseLog(SerialPort& port, const EraseChecks& checks)
{
    return erase(port, nullptr, checks);
}

EraseReport eraseDownloadedLog(SerialPort& port, const LogInfo& downloaded, const EraseChecks& checks)
{
    return erase(port, &downloaded, checks);
}
