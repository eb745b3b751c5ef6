/*
 * Moves dates by whole weeks and reads a record's date and time as UTC seconds. Each shift checks
 * that the date exists, counts it in days, adds seven per week and converts back, so month ends
 * and leap years come out right. Output is written only after the checks pass.
 */
#include "nmea/fix_week_shift.h"

#include "platform/utc_calendar.h"

namespace {

const std::int64_t SECONDS_PER_DAY = 86400;

// Returns -1 unless both characters are digits; a terminator in the first place stops it before
// the second is read.
int twoDigits(const char* text)
{
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

void putTwoDigits(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

} // namespace

bool fixRecordUtcSeconds(const FixRecord& record, std::int64_t* seconds)
{
    // sentenceFlags, not seenFlags: a date and a time from different sentences could lie on either
    // side of midnight.
    const int both = FIX_DATE | FIX_TIME;
    if ((record.sentenceFlags & both) != both
        || !isCalendarDateTime(record.year, record.month, record.day, record.hour, record.minute, record.second))
        return false;
    *seconds = utcSecondsOf(record.year, record.month, record.day, record.hour, record.minute, record.second);
    return true;
}

bool shiftFixDate(FixDate* date, int weeks)
{
    if (!isCalendarDateTime(date->year, date->month, date->day, 0, 0, 0))
        return false;
    // Widened before multiplying, so a large week count cannot overflow int.
    std::int64_t days = daysFromCivil(date->year, date->month, date->day) + std::int64_t { weeks } * 7;
    UtcDateTime moved = utcDateTimeOf(days * SECONDS_PER_DAY);
    // A year past the int range is no date anyone will see; leave the date as it was.
    if (moved.year > 2147483647 || moved.year < -2147483647 - 1)
        return false;
    *date = FixDate { static_cast<int>(moved.year), moved.month, moved.day };
    return true;
}

bool shiftFixDate(FixRecord* record, int weeks)
{
    FixDate date { record->year, record->month, record->day };
    if (!shiftFixDate(&date, weeks))
        return false;
    record->year = date.year;
    record->month = date.month;
    record->day = date.day;
    return true;
}

bool shiftRmcDateField(const char* field, int weeks, char (&out)[7])
{
    int day = twoDigits(field);
    // The first bad pair stops the reading, so nothing beyond it is touched.
    int month = day < 0 ? -1 : twoDigits(field + 2);
    int year = month < 0 ? -1 : twoDigits(field + 4);
    if (year < 0 || !isCalendarDateTime(2000 + year, month, day, 0, 0, 0))
        return false;
    std::int64_t days = daysFromCivil(2000 + year, month, day) + std::int64_t { weeks } * 7;
    UtcDateTime moved = utcDateTimeOf(days * SECONDS_PER_DAY);
    // Adding 100 keeps the remainder of a negative year in 0 to 99: -1 gives 99, and 2107 gives 7.
    int yearOfCentury = static_cast<int>((moved.year % 100 + 100) % 100);
    putTwoDigits(out, moved.day);
    putTwoDigits(out + 2, moved.month);
    putTwoDigits(out + 4, yearOfCentury);
    out[6] = '\0';
    return true;
}
