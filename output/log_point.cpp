/*
 * Decodes the 16-byte record and judges whether it is a usable point. Decoding tests nothing, so
 * impossible dates and positions come through as stored; logRecordKind does the sorting out on top
 * of it.
 */
#include "output/log_point.h"

namespace {

std::uint32_t readU16(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

std::uint32_t readU32(const unsigned char* bytes)
{
    return readU16(bytes) | readU16(bytes + 2) << 16;
}

int timeField(std::uint32_t time, int lowestBit, int width)
{
    // Shifts the field down and masks it: the month, at bit 22 and 4 bits wide, is masked with 15,
    // so it can read 0 or 13 to 15.
    return static_cast<int>((time >> lowestBit) & ((1u << width) - 1));
}

} // namespace

LogPoint decodeLogPoint(const unsigned char* bytes)
{
    LogPoint point;
    point.flags = static_cast<std::uint16_t>(readU16(bytes));
    point.time = readU32(bytes + 2);
    point.latitude = static_cast<std::int32_t>(readU32(bytes + 6));
    point.longitude = static_cast<std::int32_t>(readU32(bytes + 10));
    // Narrowed to 16 bits first to keep the sign: 0xFFFF is -1 metre, not 65535.
    point.altitude = static_cast<std::int16_t>(readU16(bytes + 14));
    return point;
}

LogTime unpackLogTime(std::uint32_t time)
{
    LogTime t;
    t.year = 2000 + timeField(time, 26, 6);
    t.month = timeField(time, 22, 4);
    t.day = timeField(time, 17, 5);
    t.hour = timeField(time, 12, 5);
    t.minute = timeField(time, 6, 6);
    t.second = timeField(time, 0, 6);
    return t;
}

bool logTimeExists(std::uint32_t time)
{
    static const int DAYS_IN_MONTH[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    LogTime t = unpackLogTime(time);
    // The month must pass before it indexes DAYS_IN_MONTH below.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
    int days = DAYS_IN_MONTH[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return t.day <= days;
}

LogRecordKind logRecordKind(const unsigned char* bytes)
{
    // Tested before the time, because all ones would decode to month 15 and be reported as an
    // impossible time.
    bool blank = true;
    for (int i = 0; i < LOG_RECORD_SIZE && blank; ++i)
        blank = bytes[i] == 0xFF;
    if (blank)
        return LOG_BLANK;
    LogPoint point = decodeLogPoint(bytes);
    if (!logTimeExists(point.time))
        return LOG_IMPOSSIBLE_TIME;
    if (point.latitude < -900000000 || point.latitude > 900000000 || point.longitude < -1800000000
        || point.longitude > 1800000000)
        return LOG_IMPOSSIBLE_PLACE;
    return LOG_POINT;
}
