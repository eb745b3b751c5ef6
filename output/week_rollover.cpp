#include "output/week_rollover.h"

#include "output/log_time_utc.h"

namespace {

const std::int64_t HALF_WINDOW_SECONDS = GPS_WINDOW_SECONDS / 2;
const std::int64_t DAY_SECONDS = 86400;
// How far the host clock may be from the device's corrected one for the device to count as rolled.
const std::int64_t ROLLED_TOLERANCE_SECONDS = 2 * DAY_SECONDS;
// A record up to a day later than the device clock still counts as written after the rollover.
const std::int64_t AFTER_ROLLOVER_SLACK_SECONDS = DAY_SECONDS;

void autoShifts(const WeekFixPolicy& policy, std::span<const std::int64_t> times, WeekFix* fix)
{
    std::int64_t shift = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Compared in a wide type: record times are any int64 a caller has.
        if (i > 0 && static_cast<__int128>(times[i - 1]) - times[i] > HALF_WINDOW_SECONDS) {
            ++fix->summary.rolloversInLog;
            shift += GPS_WINDOW_SECONDS;
        }
        fix->shiftSeconds[i] = shift;
    }
    // A jump already tells where the rollover lies; the device clock only places a log without one.
    if (fix->summary.rolloversInLog > 0 || !fix->summary.deviceRolled)
        return;
    std::int64_t latestAfterRollover = *policy.deviceClock + AFTER_ROLLOVER_SLACK_SECONDS;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (times[i] <= latestAfterRollover)
            fix->shiftSeconds[i] = GPS_WINDOW_SECONDS;
}

} // namespace

bool deviceClockRolled(const WeekFixPolicy& policy)
{
    if (!policy.deviceClock)
        return false;
    __int128 corrected = static_cast<__int128>(*policy.deviceClock) + GPS_WINDOW_SECONDS;
    __int128 difference = corrected - policy.hostClock;
    return difference >= -ROLLED_TOLERANCE_SECONDS && difference <= ROLLED_TOLERANCE_SECONDS;
}

int liveWeekShift(const WeekFixPolicy& policy)
{
    switch (policy.mode.kind) {
    case WEEK_FIX_AUTO:
        return deviceClockRolled(policy) ? GPS_WEEK_WINDOW : 0;
    case WEEK_FIX_WEEKS:
        return policy.mode.weeks;
    case WEEK_FIX_OFF:
        break;
    }
    return 0;
}

WeekFix weekFixForUtcTimes(const WeekFixPolicy& policy, std::span<const std::int64_t> recordTimes)
{
    WeekFix fix;
    fix.shiftSeconds.assign(recordTimes.size(), 0);
    fix.summary.deviceRolled = deviceClockRolled(policy);
    switch (policy.mode.kind) {
    case WEEK_FIX_AUTO:
        autoShifts(policy, recordTimes, &fix);
        break;
    case WEEK_FIX_WEEKS:
        fix.shiftSeconds.assign(recordTimes.size(), policy.mode.weeks * SECONDS_PER_WEEK);
        break;
    case WEEK_FIX_OFF:
        break;
    }
    for (std::int64_t shift : fix.shiftSeconds)
        if (shift != 0)
            ++fix.summary.recordsShifted;
    return fix;
}

WeekFix weekFixForLogTimes(const WeekFixPolicy& policy, std::span<const std::uint32_t> packedTimes)
{
    std::vector<std::int64_t> times;
    times.reserve(packedTimes.size());
    for (std::uint32_t packed : packedTimes)
        times.push_back(logTimeUtcSeconds(packed));
    return weekFixForUtcTimes(policy, times);
}
