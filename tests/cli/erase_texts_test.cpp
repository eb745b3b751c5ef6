// What each front end says of each end of an erase: the command line one
// sentence on stderr, the dialog one line in its status line, and the dialog
// nothing at all for a confirmed erase.

#include "app/jobs/log_jobs.h"
#include "cli/logger_failures.h"
#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the report is handed to both front ends' text functions, so a single row
// pins what the two say of the same end. The sentence is matched as a part, the dialog line as a
// whole.
struct EraseTextCase {
    EraseReport report;
    const char* sentence;  // a part of the command line's sentence; "" none
    const char* dialog;    // the dialog's status line; "" none
};

// Calls the text functions directly with hand-made reports; no logger, port or hovi process takes
// part.
TEST(EraseTexts, EachFailureIsNamedForWhatItWas)
{
    // The second value of a report is the point count, which reaches the text only for NOT_EMPTY:
    // 1234 must come out as "1,234", with the thousands separated, in both texts. STOPPED is the
    // lopsided row, with a sentence on the command line but an empty dialog line.
    const EraseTextCase cases[] = {
        { { EraseOutcome::CONFIRMED, 0 }, "", "" },
        { { EraseOutcome::NOT_EMPTY, 1234 }, "the logger still holds 1,234 points: the erase did not take; try again",
            "Clear Log failed: the logger still holds 1,234 points" },
        { { EraseOutcome::LOGIN_REFUSED, {} }, "the logger refused the login; nothing was erased",
            "Clear Log failed: the logger refused the login" },
        { { EraseOutcome::LOGIN_TIMEOUT, {} }, "the logger did not answer the login (read time-out); nothing was erased",
            "Clear Log failed: the logger did not answer the login" },
        { { EraseOutcome::LOGIN_LOST, {} }, "line was closed during the login; nothing was erased",
            "Clear Log failed: the line was lost during the login" },
        { { EraseOutcome::POINTERS_LOST, {} }, "closed while its memory pointers were asked; nothing was erased",
            "Clear Log failed: the line was lost before the erase" },
        { { EraseOutcome::NOT_SENT, {} }, "the erase command could not be sent whole",
            "Clear Log failed: the erase command could not be sent" },
        { { EraseOutcome::LINE_LOST, {} }, "closed during the erase, so it is not known whether it took",
            "Clear Log failed: the line was lost during the erase" },
        { { EraseOutcome::UNCONFIRMED, {} }, "not known whether it took",
            "Clear Log failed: the logger did not confirm the erase" },
        { { EraseOutcome::STOPPED, {} }, "stopped before the erase; nothing was erased", "" },
    };
    for (const EraseTextCase& c : cases) {
        SCOPED_TRACE(c.sentence);
        std::string sentence = eraseFailureSentence(c.report);
        // An empty expectation needs its own branch: find("") succeeds at position 0 in every
        // string, so the search below would pass whatever a confirmed erase said.
        if (*c.sentence == '\0')
            EXPECT_EQ(sentence, "");
        else
            EXPECT_NE(sentence.find(c.sentence), std::string::npos) << sentence;
        // Compared whole, so an empty expectation here does prove that the dialog stays silent.
        EXPECT_EQ(toUtf8(clearLogFailureText(c.report)), c.dialog);
    }
}

TEST(EraseTexts, TheAfterDownloadEndsSayNothingWasErased)
{
    EXPECT_EQ(eraseFailureSentence({ EraseOutcome::LOG_CHANGED, {} }),
        "the logger recorded new points during the download; download again");
    // Only the cause is pinned here, so the rest of this sentence may be reworded without breaking
    // the test.
    EXPECT_NE(eraseFailureSentence({ EraseOutcome::POINTERS_UNREAD, {} }).find("unusable memory pointers"),
        std::string::npos);
}

// The optional second argument is a clause set between the cause and the advice, with "; " on both
// sides.
TEST(PointerTexts, EachFailureOfThePointerQueryIsNamedForWhatItWas)
{
    struct Case {
        LogResult pointers;
        const char* sentence;
    };
    // LOG_TIMEOUT and LOG_BAD_CHECKSUM must give the same sentence, since either way the deciding
    // block is not usable.
    const Case cases[] = {
        { LOG_LINE_LOST, "the logger's line was closed while its memory pointers were asked; nothing was erased; "
                         "check the cable or the Bluetooth link and try again" },
        // Equal pointers, and the block that tells full from erased did not come.
        { LOG_TIMEOUT, "the logger did not send the block that tells a full memory from an erased one; nothing was "
                       "erased; check the link and try again" },
        { LOG_BAD_CHECKSUM, "the logger did not send the block that tells a full memory from an erased one; nothing "
                            "was erased; check the link and try again" },
        { LOG_FAILED, "the logger gave unusable memory pointers; nothing was erased; try again, or switch the logger "
                      "off and on" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointerFailureSentence(c.pointers, "nothing was erased"), c.sentence);
    // Without the clause its separator must go too: the cause is followed by one "; " and then the
    // advice.
    EXPECT_EQ(pointerFailureSentence(LOG_FAILED), "the logger gave unusable memory pointers; try again, or switch "
                                                  "the logger off and on");
}

} // namespace
