#include "photos/gps_tag_values.h"

#include "photos/photo_time.h"
#include "platform/c_format.h"
#include "platform/utc_calendar.h"

#include <cmath>

namespace {

// Seconds as n/1000000: 1e-6 arcsecond, far below 1e-7 degree.
constexpr long long SECONDS_SCALE = 1000000;

// "d/1 m/1 s/1000000" of |degrees|.
std::string degreesRationals(double degrees)
{
    long long micro = std::llround(std::fabs(degrees) * 3600.0 * SECONDS_SCALE);
    long long whole = micro / (3600 * SECONDS_SCALE);
    long long rest = micro % (3600 * SECONDS_SCALE);
    long long minutes = rest / (60 * SECONDS_SCALE);
    long long seconds = rest % (60 * SECONDS_SCALE);
    return formatC("%lld/1 %lld/1 %lld/%lld", whole, minutes, seconds, SECONDS_SCALE);
}

// "48,7.52345678N": degrees and decimal minutes (1e-8 minute).
std::string xmpCoordinate(double degrees, char positive, char negative)
{
    long long units = std::llround(std::fabs(degrees) * 60.0 * 1e8);
    long long whole = units / (60LL * 100000000);
    long long minutes = units % (60LL * 100000000);
    return formatC("%lld,%lld.%08lld%c", whole, minutes / 100000000, minutes % 100000000,
        degrees < 0 ? negative : positive);
}

UtcDateTime utcOf(std::int64_t utcMillis, int* millis)
{
    std::int64_t seconds = utcMillis / 1000;
    *millis = static_cast<int>(utcMillis % 1000);
    if (*millis < 0) {
        *millis += 1000;
        --seconds;
    }
    return utcDateTimeOf(seconds);
}

} // namespace

TagValues exifGpsValues(const GpsFix& fix)
{
    int millis = 0;
    UtcDateTime t = utcOf(fix.utcMillis, &millis);
    TagValues values {
        { "Exif.GPSInfo.GPSVersionID", "2 3 0 0" },
        { "Exif.GPSInfo.GPSLatitudeRef", fix.latitude < 0 ? "S" : "N" },
        { "Exif.GPSInfo.GPSLatitude", degreesRationals(fix.latitude) },
        { "Exif.GPSInfo.GPSLongitudeRef", fix.longitude < 0 ? "W" : "E" },
        { "Exif.GPSInfo.GPSLongitude", degreesRationals(fix.longitude) },
    };
    if (fix.hasElevation) {
        values.push_back({ "Exif.GPSInfo.GPSAltitudeRef", fix.elevation < 0 ? "1" : "0" });
        values.push_back({ "Exif.GPSInfo.GPSAltitude",
            formatC("%lld/1000", std::llround(std::fabs(fix.elevation) * 1000)) });
    }
    values.push_back({ "Exif.GPSInfo.GPSTimeStamp",
        formatC("%d/1 %d/1 %d/1000", t.hour, t.minute, t.second * 1000 + millis) });
    values.push_back({ "Exif.GPSInfo.GPSDateStamp",
        formatC("%04lld:%02d:%02d", static_cast<long long>(t.year), t.month, t.day) });
    values.push_back({ "Exif.GPSInfo.GPSMapDatum", "WGS-84" });
    return values;
}

TagValues xmpGpsValues(const GpsFix& fix)
{
    TagValues values {
        { "Xmp.exif.GPSVersionID", "2.3.0.0" },
        { "Xmp.exif.GPSLatitude", xmpCoordinate(fix.latitude, 'N', 'S') },
        { "Xmp.exif.GPSLongitude", xmpCoordinate(fix.longitude, 'E', 'W') },
    };
    if (fix.hasElevation) {
        values.push_back({ "Xmp.exif.GPSAltitudeRef", fix.elevation < 0 ? "1" : "0" });
        values.push_back(
            { "Xmp.exif.GPSAltitude", formatC("%lld/1000", std::llround(std::fabs(fix.elevation) * 1000)) });
    }
    values.push_back({ "Xmp.exif.GPSTimeStamp", isoUtcText(fix.utcMillis) });
    values.push_back({ "Xmp.exif.GPSMapDatum", "WGS-84" });
    return values;
}

bool isExifGpsKey(const std::string& key)
{
    return key.starts_with("Exif.GPSInfo.") || key.starts_with("Xmp.exif.GPS");
}
