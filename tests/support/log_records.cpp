/*
 * Builds log bytes from points: a UTC second is packed into a bit field, and each point is written
 * field by field into its own slot of LOG_RECORD_SIZE bytes.
 */
#include "tests/support/log_records.h"

#include <ctime>

std::uint32_t packedLogTimeAt(std::int64_t utc)
{
    std::time_t seconds = static_cast<std::time_t>(utc);
    std::tm t {};
    gmtime_r(&seconds, &t);
    // tm_year counts from 1900 and tm_mon from 0, hence the -100 and +1. 2026-06-20 22:30:00 packs
    // the values 26, 6, 20, 22, 30 and 0.
    return static_cast<std::uint32_t>(t.tm_year - 100) << 26 | static_cast<std::uint32_t>(t.tm_mon + 1) << 22
        | static_cast<std::uint32_t>(t.tm_mday) << 17 | static_cast<std::uint32_t>(t.tm_hour) << 12
        | static_cast<std::uint32_t>(t.tm_min) << 6 | static_cast<std::uint32_t>(t.tm_sec);
}

void putLogRecord(const LogPoint& point, unsigned char* out)
{
    auto put = [&out](std::uint32_t value, int bytes) {
        // Low byte first, whatever the host's byte order: 0x1234 in two bytes is 34 12.
        for (int i = 0; i < bytes; ++i)
            *out++ = static_cast<unsigned char>(value >> (8 * i));
    };
    put(point.flags, 2);
    put(point.time, 4);
    put(static_cast<std::uint32_t>(point.latitude), 4);
    put(static_cast<std::uint32_t>(point.longitude), 4);
    put(static_cast<std::uint16_t>(point.altitude), 2);
}

std::vector<unsigned char> logRecordsOf(const std::vector<LogPoint>& points)
{
    std::vector<unsigned char> records(points.size() * LOG_RECORD_SIZE);
    for (std::size_t i = 0; i < points.size(); ++i)
        putLogRecord(points[i], &records[i * LOG_RECORD_SIZE]);
    return records;
}
