// Dates of a rolled receiver moved by whole weeks for the live view, and the
// receiver's clock read from its RMC.

#include "nmea/fix_week_shift.h"
#include "nmea/sentence_parsers.h"
#include "tests/nmea/nmea_samples.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fields the sentence does not bring keep their initial values, which is how a missing date or
// time stays recognisable.
FixRecord parsed(const std::string& sentence)
{
    FixRecord record = freshRecord();
    parseSentence(sentence.c_str(), &record);
    return record;
}

TEST(FixWeekShift, ReceiverClockFromTheRmcThatDeliveredDateAndTime)
{
    // The seconds count from 1970 in UTC. 1767225599 is the last second of 2025, so the .999 in
    // that row is cut off, not rounded up into 2026.
    struct Case {
        const char* what;
        std::string sentence;
        bool known;
        std::int64_t seconds;
    } cases[] = {
        { "sample RMC, 2007-08-05 11:29:11", SAMPLE_RMC, true, 1186313351 },
        { "status V still dates", withChecksum("$GPRMC,235959.999,V,,,,,,,311225,,,N"), true, 1767225599 },
        { "no date field", withChecksum("$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,,,,A"), false,
            0 },
        { "no time field", withChecksum("$GPRMC,,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A"), false, 0 },
        { "not a calendar date", withChecksum("$GPRMC,112911.000,V,,,,,,,310207,,,N"), false, 0 },
        { "not a time of day", withChecksum("$GPRMC,246011.000,V,,,,,,,050807,,,N"), false, 0 },
        { "GGA delivers no date", SAMPLE_GGA, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case expects: where the clock is unknown, it must still be there afterwards.
        std::int64_t seconds = -7;
        EXPECT_EQ(fixRecordUtcSeconds(parsed(c.sentence), &seconds), c.known);
        EXPECT_EQ(seconds, c.known ? c.seconds : -7);
    }
}

TEST(FixWeekShift, RecordDateMovesByWholeWeeksAndNothingElseChanges)
{
    // 1024 weeks are 7168 days. From 5 August 2007 to the same day in 2027 it is 7305 days, so the
    // shifted date lies 137 days before that, on 21 March 2027.
    struct Case {
        const char* what;
        int year, month, day;
        int weeks;
        bool ok;
        int toYear, toMonth, toDay;
    } cases[] = {
        { "one window", 2007, 8, 5, 1024, true, 2027, 3, 21 },
        { "into the next year", 2006, 5, 17, 1024, true, 2025, 12, 31 },
        { "from a leap day", 2008, 2, 29, 1024, true, 2027, 10, 15 },
        { "two windows", 2007, 5, 2, 2048, true, 2046, 8, 1 },
        { "past the two-digit century", 2099, 12, 31, 1024, true, 2119, 8, 17 },
        { "zero weeks", 2007, 8, 5, 0, true, 2007, 8, 5 },
        { "not a date: left alone", 2007, 2, 30, 1024, false, 2007, 2, 30 },
        { "no date yet (fresh record): left alone", -1, -1, -1, 1024, false, -1, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixRecord record = parsed(SAMPLE_RMC);
        record.year = c.year;
        record.month = c.month;
        record.day = c.day;
        // Copied with the case's date already in place, so comparing whole records also catches a
        // change to any other field. In the refused rows both dates are the same.
        FixRecord expected = record;
        expected.year = c.toYear;
        expected.month = c.toMonth;
        expected.day = c.toDay;
        EXPECT_EQ(shiftFixDate(&record, c.weeks), c.ok);
        EXPECT_EQ(record, expected);
    }
}

TEST(FixWeekShift, RmcDateFieldMovesByWholeWeeks)
{
    // The two-digit year counts from 2000: 311299 is the end of 2099 and moves to 17 August 2119,
    // written as 19. From 1999 it would be 16 August. Text after the six digits is allowed when a
    // comma follows, as within a sentence.
    struct Case {
        const char* field;
        int weeks;
        const char* moved;  // nullptr: refused
    } cases[] = {
        { "050807", 1024, "210327" },
        { "170506", 1024, "311225" },
        { "311299", 1024, "170819" },
        { "050807,,,A", 1024, "210327" },
        { "050807", 0, "050807" },
        { "300207", 1024, nullptr },
        { "05087", 1024, nullptr },
        { "", 1024, nullptr },
        { "0508x7", 1024, nullptr },
        { "-50807", 1024, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Room for six digits and the terminating null. A refused field must leave the buffer
        // untouched, which the text put in here shows.
        char out[7] = "keep!";
        EXPECT_EQ(shiftRmcDateField(c.field, c.weeks, out), c.moved != nullptr);
        EXPECT_STREQ(out, c.moved ? c.moved : "keep!");
    }
}

} // namespace
