#pragma once
// GPS week rollover. GPS sends the week number in 10 bits, and a receiver
// turns it into a date inside a window of 1024 weeks that starts at a week
// fixed in its firmware. Once real time passes the window's end, its dates,
// live and logged, come out exactly 1024 weeks early while the time of day
// stays right. This works out, for every record of a log, how far to move its
// time to get the real date back; the records themselves stay as they are.

#include "output/week_fix_mode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr int GPS_WEEK_WINDOW = 1024;
constexpr std::int64_t SECONDS_PER_WEEK = 7 * 86400;
constexpr std::int64_t GPS_WINDOW_SECONDS = GPS_WEEK_WINDOW * SECONDS_PER_WEEK;

struct WeekFixPolicy {
    WeekFixMode mode;
    // The device's own clock: the first RMC date and time (UTC seconds since
    // 1970) received from it, when one came.
    std::optional<std::int64_t> deviceClock;
    // The host's UTC clock (seconds since 1970) at about the same moment.
    std::int64_t hostClock = 0;
};

struct WeekFixSummary {
    bool deviceRolled = false;     // as deviceClockRolled, whatever the mode
    int rolloversInLog = 0;        // backward jumps of more than 512 weeks between records
    long long recordsShifted = 0;  // records whose shift is not 0
};

struct WeekFix {
    std::vector<std::int64_t> shiftSeconds;  // one per record, in write order
    WeekFixSummary summary;
};

// The shift of every record, given their times (UTC seconds) in write order.
// auto: a record more than 512 weeks earlier than the one before marks a
// rollover; it and every later record get 1024 weeks (cumulative, one window
// per rollover). When the log has no such jump and the device is rolled, the
// records not later than the device clock plus one day were written after the
// rollover and get 1024 weeks; later ones stay. Records truly written within a
// day after the window's start, read from a rolled device, are moved by mistake.
// WEEK_FIX_WEEKS: that many weeks for every record. off: nothing.
WeekFix weekFixForUtcTimes(const WeekFixPolicy& policy, std::span<const std::int64_t> recordTimes);
// The same for packed log record times (LogPoint::time), taken as UTC.
WeekFix weekFixForLogTimes(const WeekFixPolicy& policy, std::span<const std::uint32_t> packedTimes);

// The device clock is known, and plus 1024 weeks it lies within two days of
// the host clock: the device is past the end of its window now.
bool deviceClockRolled(const WeekFixPolicy& policy);
// Weeks to add to the dates the device sends live: auto 1024 when its clock
// is rolled, else 0; WEEK_FIX_WEEKS its weeks; off 0.
int liveWeekShift(const WeekFixPolicy& policy);
