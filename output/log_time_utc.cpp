/*
 * Converts packed log times to UTC seconds and back to fields after a shift.
 */
#include "output/log_time_utc.h"

#include "platform/utc_calendar.h"

#include <algorithm>

std::int64_t logTimeUtcSeconds(std::uint32_t time)
{
    LogTime t = unpackLogTime(time);
    return utcSecondsOf(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

LogTime shiftedLogTime(std::uint32_t time, std::int64_t shiftSeconds)
{
    // Going through seconds would normalize odd stored fields, turning day 0 into the previous
    // month's last day.
    if (shiftSeconds == 0)
        return unpackLogTime(time);
    // The limit also keeps the year within int.
    std::int64_t shift = std::clamp(shiftSeconds, -LOG_TIME_MAX_SHIFT_SECONDS, LOG_TIME_MAX_SHIFT_SECONDS);
    UtcDateTime at = utcDateTimeOf(logTimeUtcSeconds(time) + shift);
    return LogTime { static_cast<int>(at.year), at.month, at.day, at.hour, at.minute, at.second };
}
