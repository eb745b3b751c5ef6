#pragma once
// The logger's 16-byte track log record, little-endian.

#include <cstdint>

constexpr int LOG_RECORD_SIZE = 16;
constexpr unsigned LOG_FLAG_TRACK_START = 0x0001;
constexpr unsigned LOG_FLAG_WAYPOINT = 0x0002;

struct LogPoint {
    std::uint16_t flags;
    std::uint32_t time;      // packed: year-2000 (6 bits), month, day, hour, minute, second
    std::int32_t latitude;   // 1e-7 degree
    std::int32_t longitude;  // 1e-7 degree
    std::int16_t altitude;   // metres

    bool operator==(const LogPoint&) const = default;
};

// Decodes the 16 record bytes at bytes (any alignment).
LogPoint decodeLogPoint(const unsigned char* bytes);

// Fields of the packed time, as stored (no range test); year is 2000..2063.
struct LogTime {
    int year, month, day, hour, minute, second;
};
LogTime unpackLogTime(std::uint32_t time);

// What a record is. Erased flash reads as all ones; a record whose time
// cannot exist (month 13, day 0, 24:00:00, 30 February ...) or whose position
// lies off the globe is no fix either. Only LOG_POINT records are points.
enum LogRecordKind {
    LOG_POINT,
    LOG_BLANK,             // sixteen 0xFF bytes
    LOG_IMPOSSIBLE_TIME,   // a date or time of day that does not exist
    LOG_IMPOSSIBLE_PLACE,  // latitude beyond 90 degrees or longitude beyond 180
};

// The kind of the 16 record bytes at bytes.
LogRecordKind logRecordKind(const unsigned char* bytes);
// Whether the fields of the packed time name a moment that exists (seconds 0..59).
bool logTimeExists(std::uint32_t time);
