#pragma once
// Logs built point by point for tests and benchmarks: a UTC second as a
// record's packed time, and points as the records the logger stores.

#include "output/log_point.h"

#include <cstdint>
#include <vector>

// The packed time of the UTC second utc (years 2000 to 2063).
std::uint32_t packedLogTimeAt(std::int64_t utc);

// Writes point as its 16 record bytes, little-endian, at out.
void putLogRecord(const LogPoint& point, unsigned char* out);

// The records of points one after another, as the log holds them.
std::vector<unsigned char> logRecordsOf(const std::vector<LogPoint>& points);
