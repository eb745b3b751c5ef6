/*
 * Holds the week shift of the live view and applies it to copies of what is shown. Both correcting
 * functions first let the raw record settle the shift, so the very sentence that settles it is
 * already shown corrected.
 */
#include "nmea/live_date_fix.h"

#include "nmea/fix_week_shift.h"

LiveDateFix makeLiveDateFix(WeekFixMode mode)
{
    LiveDateFix fix { WeekFixPolicy { mode, std::nullopt, 0 }, mode.kind != WEEK_FIX_AUTO, 0 };
    fix.weeks = liveWeekShift(fix.policy);
    return fix;
}

namespace {

void settle(LiveDateFix* fix, const FixRecord& record, std::int64_t hostNow)
{
    std::int64_t deviceClock = 0;
    // Settles once: later clocks cannot change the shift, so shown dates do not jump midway.
    if (!fix->settled && fixRecordUtcSeconds(record, &deviceClock)) {
        fix->policy.deviceClock = deviceClock;
        fix->policy.hostClock = hostNow;
        fix->weeks = liveWeekShift(fix->policy);
        fix->settled = true;
    }
}

} // namespace

FixRecord correctedFix(LiveDateFix* fix, const FixRecord& record, std::int64_t hostNow)
{
    settle(fix, record, hostNow);
    FixRecord shown = record;
    // A date that is not real stays as received.
    if (fix->weeks != 0)
        shiftFixDate(&shown, fix->weeks);
    return shown;
}

FixValues correctedFixValues(LiveDateFix* fix, const FixRecord& record, FixValues values, std::int64_t hostNow)
{
    settle(fix, record, hostNow);
    if (fix->weeks != 0 && values.date)
        shiftFixDate(&*values.date, fix->weeks);
    return values;
}
