#pragma once
// A log record's packed time as UTC seconds, and its fields after a shift:
// what a date correction needs to write a record somewhere else in time.

#include "output/log_point.h"

#include <cstdint>

// Seconds since 1970-01-01 00:00:00 UTC of the packed time's fields, which
// carry over as timegm's do (month 13, day 0, hour 31, minute 63 and the like).
std::int64_t logTimeUtcSeconds(std::uint32_t time);

// Shifts beyond this (about 31 700 years) are cut to it.
constexpr std::int64_t LOG_TIME_MAX_SHIFT_SECONDS = 1000000000000LL;

// The fields to write for the packed time moved by shiftSeconds: with no
// shift the stored fields exactly (unpackLogTime), else the calendar date of
// the moved moment, whose year may pass 2063.
LogTime shiftedLogTime(std::uint32_t time, std::int64_t shiftSeconds);
