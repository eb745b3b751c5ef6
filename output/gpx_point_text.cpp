#include "output/gpx_point_text.h"

#include "output/log_time_utc.h"

#include <cstring>

namespace {

template <std::size_t N>
char* putText(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// value in exactly digits decimal digits, with leading zeros.
char* putFixed(char* out, std::uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

char* putUnsigned(char* out, std::uint32_t value)
{
    int digits = 1;
    for (std::uint32_t rest = value / 10; rest != 0; rest /= 10)
        ++digits;
    return putFixed(out, value, digits);
}

// Magnitude of a signed value, INT32_MIN included.
std::uint32_t magnitude(std::int32_t value)
{
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

char* putSigned(char* out, std::int32_t value)
{
    if (value < 0)
        *out++ = '-';
    return putUnsigned(out, magnitude(value));
}

// value / 1e7 with seven decimals. Any int32 divided by 1e7 lies so close to
// its exact seven-decimal quotient that "%.7f" prints that quotient, which is
// what the integer split below gives; the only -0 case does not arise since
// just 0 maps to 0.0.
char* putDegrees(char* out, std::int32_t value)
{
    if (value < 0)
        *out++ = '-';
    std::uint32_t units = magnitude(value);
    out = putUnsigned(out, units / 10000000u);
    *out++ = '.';
    return putFixed(out, units % 10000000u, 7);
}

// At least four digits, as "%04d" writes a year.
char* putYear(char* out, int year)
{
    if (year < 0)
        *out++ = '-';
    std::uint32_t value = magnitude(year);
    return value < 10000 ? putFixed(out, value, 4) : putUnsigned(out, value);
}

// The position, elevation and time lines that track points and waypoints
// share, from just after "<trkpt" or "<wpt" to the end of the time line.
char* putPointBody(char* out, const LogPoint& point, std::int64_t shiftSeconds)
{
    out = putText(out, " lat=\"");
    out = putDegrees(out, point.latitude);
    out = putText(out, "\" lon=\"");
    out = putDegrees(out, point.longitude);
    out = putText(out, "\">\n<ele>");
    out = putSigned(out, point.altitude);
    out = putText(out, "</ele>\n<time>");

    // Every field but the year fits two digits (at most 63), so "%02d" is fixed width.
    LogTime t = shiftedLogTime(point.time, shiftSeconds);
    out = putYear(out, t.year);
    *out++ = '-';
    out = putFixed(out, static_cast<std::uint32_t>(t.month), 2);
    *out++ = '-';
    out = putFixed(out, static_cast<std::uint32_t>(t.day), 2);
    *out++ = 'T';
    out = putFixed(out, static_cast<std::uint32_t>(t.hour), 2);
    *out++ = ':';
    out = putFixed(out, static_cast<std::uint32_t>(t.minute), 2);
    *out++ = ':';
    out = putFixed(out, static_cast<std::uint32_t>(t.second), 2);
    return putText(out, "Z</time>\n");
}

} // namespace

int formatGpxPoint(const LogPoint& point, char* buffer, std::int64_t shiftSeconds)
{
    char* out = putText(buffer, "<trkpt");
    out = putPointBody(out, point, shiftSeconds);
    if (point.flags & LOG_FLAG_WAYPOINT)
        out = putText(out, "<name>WPT</name>\n");
    out = putText(out, "</trkpt>\n");
    return static_cast<int>(out - buffer);
}

int formatGpxWaypoint(const LogPoint& point, int number, char* buffer, std::int64_t shiftSeconds)
{
    char* out = putText(buffer, "<wpt");
    out = putPointBody(out, point, shiftSeconds);
    out = putText(out, "<name>WPT ");
    out = putSigned(out, number);
    out = putText(out, "</name>\n</wpt>\n");
    return static_cast<int>(out - buffer);
}
