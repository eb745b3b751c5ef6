/*
 * Converts between calendar dates and seconds since 1970 in plain integer arithmetic, and checks
 * whether fields form a real date. utcDateTimeOf undoes the steps of daysFromCivil, so both must
 * keep the same March-based year and the same day offset.
 */
#include "platform/utc_calendar.h"

// Both conversions count in 400-year eras of 146097 days, which repeat exactly,
// with the year starting in March so that the leap day falls at its end.

namespace {

// C++ division rounds toward zero. Rounding down puts second -1 on day -1, as the last second of
// 1969, instead of on day 0.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Month 1..12 first, the excess going into the year.
    std::int64_t monthIndex = month - 1;
    // Month 0 has index -1, which takes one year off and becomes month 12.
    year += floorDiv(monthIndex, 12);
    month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;

    std::int64_t y = month <= 2 ? year - 1 : year;
    std::int64_t era = floorDiv(y, 400);
    std::int64_t yearOfEra = y - era * 400;
    std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
    // for May.
    std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 is day 135080 of era 4, and 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t utcSecondsOf(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
    std::int64_t minute, std::int64_t second)
{
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

UtcDateTime utcDateTimeOf(std::int64_t seconds)
{
    std::int64_t days = floorDiv(seconds, 86400);
    std::int64_t secondOfDay = seconds - days * 86400;

    std::int64_t z = days + 719468;
    std::int64_t era = floorDiv(z, 146097);
    std::int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days. On the era's last day, 146096, they leave 145999,
    // which gives year 399; without the last term it would be 400.
    std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;

    UtcDateTime result;
    result.year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    result.month = static_cast<int>(month);
    result.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    return result;
}

bool isCalendarDateTime(std::int64_t year, int month, int day, int hour, int minute, int second)
{
    static const int DAYS_IN_MONTH[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The month must be checked before it serves as an index into the table.
    if (month < 1 || month > 12 || day < 1)
        return false;
    int monthDays = DAYS_IN_MONTH[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= monthDays && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0
        && second <= 59;
}
