/*
 * Turns civil dates into day numbers and Unix seconds back into dates, with integer arithmetic
 * that also holds before 1970.
 */
#include "tools/logger-sim/sim_calendar.h"

// Both conversions count in 400-year eras of 146097 days, which repeat exactly,
// with the year starting in March so that the leap day falls at its end.

long long daysFromCivil(int year, int month, int day)
{
    long long y = month <= 2 ? year - 1 : year;
    // Division truncates toward zero, so negative years are shifted to round down: -1 gives era
    // -1, not 0.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yearOfEra = y - era * 400;
    long long shiftedMonth = month > 2 ? month - 3 : month + 9;
    // The first term is the days before the month, counted from March: 0 for March, 31 for April,
    // 61 for May.
    long long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

SimDateTime dateTimeOf(long long unixSeconds)
{
    // Rounds down as well: -1 gives day -1 and second 86399.
    long long days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
    long long secondOfDay = unixSeconds - days * 86400;

    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long dayOfEra = z - era * 146097;
    // Takes out the leap days first, so that day 1460, a 29 February, stays in year 3 instead of
    // starting year 4.
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    long long month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;

    SimDateTime result;
    result.year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    result.month = static_cast<int>(month);
    result.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    return result;
}
