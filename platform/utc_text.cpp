/*
 * Turns seconds since 1970 into fixed-form UTC text and back, with the date arithmetic left to
 * utc_calendar.
 */
#include "platform/utc_text.h"

#include "platform/c_format.h"
#include "platform/utc_calendar.h"

#include <cstdio>

std::string utcMomentText(std::int64_t seconds)
{
    UtcDateTime t = utcDateTimeOf(seconds);
    // A year past 9999 prints five digits, and readUtcMoment refuses such text for its length.
    return formatC("%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(t.year), t.month, t.day, t.hour,
        t.minute, t.second);
}

bool readUtcMoment(const std::string& text, std::int64_t* seconds)
{
    // Digits where the form has them: sscanf alone takes signs and spaces.
    const char* form = "dddd-dd-ddTdd:dd:ddZ";
    // Also keeps the loop below within form's 20 characters.
    if (text.size() != 20)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (form[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != form[i])
            return false;
    int year, month, day, hour, minute, second;
    char zone = 0, after = 0;
    // Seven items are the six numbers and the zone letter. 2026-02-30T08:00:00Z gets this far and
    // is refused by the calendar check.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &year, &month, &day, &hour, &minute, &second,
               &zone, &after) != 7
        || zone != 'Z' || !isCalendarDateTime(year, month, day, hour, minute, second))
        return false;
    *seconds = utcSecondsOf(year, month, day, hour, minute, second);
    return true;
}
