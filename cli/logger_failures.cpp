/*
 * Turns the result codes of a login, a memory pointer query and an erase into one sentence for the
 * user, and sets the limits for checking an erase. The sentences start in lower case and have no
 * closing full stop, which leaves room for a prefix. eraseFailureSentence hands the login outcomes
 * to loginFailureSentence, so both share one wording.
 */
#include "cli/logger_failures.h"

#include "cli/interrupts.h"
#include "platform/c_format.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The login's failure: what happened, and what to do about it.
struct LoginTexts {
    const char* what;
    // Must begin with a lower-case ASCII letter: loginFailureSentence makes it a capital by
    // arithmetic when the advice becomes a sentence of its own.
    const char* next;
};

LoginTexts loginTexts(LogResult login)
{
    switch (login) {
    case LOG_TIMEOUT:
        return { "the logger did not answer the login (read time-out)",
            "check that it is switched on and the link is up, then try again" };
    case LOG_LINE_LOST:
        return { "the logger's line was closed during the login", "check the cable or the Bluetooth link and try again" };
    default: return { "the logger refused the login", "try again, or switch the logger off and on" };
    }
}

} // namespace

std::string loginFailureSentence(LogResult login, const std::string& consequence)
{
    LoginTexts texts = loginTexts(login);
    if (consequence.empty())
        return std::string(texts.what) + "; " + texts.next;
    // A refused login with "nothing was erased" reads "the logger refused the login; nothing was
    // erased. Try again, or switch the logger off and on": 't' - 'a' + 'A' is 'T', and next + 1
    // adds the rest.
    return std::string(texts.what) + "; " + consequence + ". " + static_cast<char>(texts.next[0] - 'a' + 'A')
        + (texts.next + 1);
}

std::string eraseFailureSentence(const EraseReport& report)
{
    const std::string check = "check with 'hovi status' and try again";
    // There is no default label, so a compiler that checks enum switches can point out an outcome
    // added without a sentence. The return after the switch serves a value outside the list.
    switch (report.outcome) {
    case EraseOutcome::CONFIRMED: return "";
    case EraseOutcome::LOGIN_REFUSED: return loginFailureSentence(LOG_FAILED, "nothing was erased");
    case EraseOutcome::LOGIN_TIMEOUT: return loginFailureSentence(LOG_TIMEOUT, "nothing was erased");
    case EraseOutcome::LOGIN_LOST: return loginFailureSentence(LOG_LINE_LOST, "nothing was erased");
    case EraseOutcome::POINTERS_LOST:
        return "the logger's line was closed while its memory pointers were asked; nothing was erased. "
               "Check the cable or the Bluetooth link and try again";
    case EraseOutcome::POINTERS_UNREAD:
        return "the logger gave unusable memory pointers before the erase; nothing was erased. Try again";
    case EraseOutcome::LOG_CHANGED: return "the logger recorded new points during the download; download again";
    case EraseOutcome::STOPPED: return "stopped before the erase; nothing was erased";
    case EraseOutcome::NOT_SENT: return "the erase command could not be sent whole; the log may still be there: " + check;
    case EraseOutcome::LINE_LOST:
        return "the logger's line was closed during the erase, so it is not known whether it took: " + check;
    case EraseOutcome::NOT_EMPTY:
        return "the logger still holds " + groupedCount(report.pointsAfter.value_or(0))
            + (report.pointsAfter.value_or(0) == 1 ? " point" : " points") + ": the erase did not take; try again";
    case EraseOutcome::UNCONFIRMED:
        return "the logger did not show its memory after the erase, so it is not known whether it took: " + check;
    }
    return "the erase failed";
}

EraseChecks commandLineEraseChecks()
{
    EraseChecks checks;
    if (const char* text = std::getenv("HOVI_ERASE_CHECK_MS"); text && *text) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        // The whole text must be a number, so "500ms" is ignored. A negative value or one above
        // ERASE_CONFIRM_MS is ignored too, and the default stays.
        if (*end == '\0' && value >= 0 && value <= ERASE_CONFIRM_MS)
            checks.confirmMs = static_cast<int>(value);
    }
    // Scales retryMs down with a shortened check: a confirmMs of 200 caps it at 51. The + 1 keeps
    // the cap above zero when confirmMs is below 4.
    checks.retryMs = std::min(checks.retryMs, checks.confirmMs / 4 + 1);
    checks.keepGoing = [] { return !interrupted(); };
    return checks;
}

std::string pointerFailureSentence(LogResult pointers, const std::string& consequence)
{
    // Carries its own "; " so that an empty consequence leaves no stray separator in the sentences
    // below.
    std::string tail = consequence.empty() ? "" : "; " + consequence;
    if (pointers == LOG_LINE_LOST)
        return "the logger's line was closed while its memory pointers were asked" + tail
            + "; check the cable or the Bluetooth link and try again";
    // Equal pointers: the block at readStart tells a full memory from an erased one.
    if (pointers == LOG_TIMEOUT || pointers == LOG_BAD_CHECKSUM)
        return "the logger did not send the block that tells a full memory from an erased one" + tail
            + "; check the link and try again";
    return "the logger gave unusable memory pointers" + tail + "; try again, or switch the logger off and on";
}
