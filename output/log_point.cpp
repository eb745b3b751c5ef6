/*
 * Decodes a log record byte by byte, so neither alignment nor the host's byte order matters, and
 * splits its packed time into fields by shift and mask.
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
    // Width 6 gives the mask 63; with lowestBit 6 that picks bits 6 to 11, the minute.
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
    // The 16-bit cast restores the sign: bytes FF FF become -1, not 65535.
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
