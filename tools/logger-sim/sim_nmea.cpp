/*
 * Turns an elapsed time into a fix on a circular drive, and a fix into framed NMEA sentences.
 * syntheticFix does the geometry, rmcBody and ggaBody write the same fix as two sentence bodies,
 * and nmeaSentence adds the frame and checksum. No state is kept, so equal times give equal text.
 */
#include "tools/logger-sim/sim_nmea.h"

#include "platform/c_format.h"
#include "platform/utc_calendar.h"

#include <cmath>

namespace {

const double PI = 3.14159265358979323846;
// The drive circles a point near Ingolstadt at a steady 8 m/s.
const double CENTRE_LATITUDE = 48.93888;
const double CENTRE_LONGITUDE = 11.78043;
const double RADIUS_M = 1500.0;
const double SPEED_MPS = 8.0;
const double METRES_PER_DEGREE = 111320.0;

// ddmm.mmmm (latitude, 2 degree digits) or dddmm.mmmm (longitude, 3), rounded
// in ten-thousandths of a minute so that 59.99995 never prints as 60.0000.
std::string angleField(double degrees, int degreeDigits)
{
    // The sign is dropped here and returns as a letter in positionFields. 48.93888 degrees become
    // 29363328 units: 48 whole degrees and 563328 left over, printed as 4856.3328.
    long long units = std::llround(std::fabs(degrees) * 60.0 * 10000.0);
    long long whole = units / 600000;
    long long minuteUnits = units % 600000;
    return formatC("%0*lld%02lld.%04lld", degreeDigits, whole, minuteUnits / 10000, minuteUnits % 10000);
}

struct ClockFields {
    std::string time;  // hhmmss.sss
    std::string date;  // ddmmyy
};

ClockFields clockFields(double utcSeconds)
{
    // Rounding before the split lets 59.9996 s carry into the next minute instead of printing 1000
    // milliseconds.
    long long millis = std::llround(utcSeconds * 1000.0);
    // Rounds down for times before 1970 too: -1 ms becomes second -1 with 999 ms.
    long long seconds = millis >= 0 ? millis / 1000 : (millis - 999) / 1000;
    UtcDateTime at = utcDateTimeOf(seconds);
    ClockFields fields;
    fields.time = formatC("%02d%02d%02d.%03lld", at.hour, at.minute, at.second, millis - seconds * 1000);
    fields.date = formatC("%02d%02d%02d", at.day, at.month, static_cast<int>(at.year % 100));
    return fields;
}

std::string positionFields(const SimFix& fix)
{
    return angleField(fix.latitude, 2) + (fix.latitude < 0 ? ",S," : ",N,") + angleField(fix.longitude, 3)
        + (fix.longitude < 0 ? ",W" : ",E");
}

std::string rmcBody(const SimFix& fix)
{
    ClockFields clock = clockFields(fix.utcSeconds);
    return "GPRMC," + clock.time + ",A," + positionFields(fix)
        + formatC(",%.2f,%.2f,", fix.speedKnots, fix.course) + clock.date + ",,,A";
}

std::string ggaBody(const SimFix& fix)
{
    ClockFields clock = clockFields(fix.utcSeconds);
    return "GPGGA," + clock.time + "," + positionFields(fix) + formatC(",1,06,1.2,%.1f,M,47.5,M,,0000", fix.altitude);
}

} // namespace

SimFix syntheticFix(double utcSeconds, double elapsedSeconds)
{
    double angle = SPEED_MPS / RADIUS_M * elapsedSeconds;
    double north = RADIUS_M * std::sin(angle);
    // At time 0 both offsets are 0, so the drive starts at the CENTRE_ coordinates, and the middle
    // of the circle lies 1500 m east of them. One round takes about 1178 s.
    double east = RADIUS_M * (1.0 - std::cos(angle));
    SimFix fix;
    fix.utcSeconds = utcSeconds;
    fix.latitude = CENTRE_LATITUDE + north / METRES_PER_DEGREE;
    // A degree of longitude shrinks with the cosine of the latitude, so the latitude has to be set
    // first.
    fix.longitude = CENTRE_LONGITUDE + east / (METRES_PER_DEGREE * std::cos(fix.latitude * PI / 180.0));
    fix.altitude = 353.1 + 12.0 * std::sin(angle / 3.0);
    fix.speedKnots = SPEED_MPS * 3.6 / 1.852;
    // The drive starts heading due north and turns right: the heading is the angle.
    double course = std::fmod(angle * 180.0 / PI, 360.0);
    fix.course = course < 0 ? course + 360.0 : course;
    return fix;
}

std::string nmeaSentence(const std::string& body)
{
    unsigned sum = 0;
    // unsigned char keeps bytes above 127 from being sign-extended, so the sum always fits two hex
    // digits.
    for (unsigned char c : body)
        sum ^= c;
    return "$" + body + formatC("*%02X\r\n", sum);
}

std::string nmeaPair(const SimFix& fix)
{
    return nmeaSentence(rmcBody(fix)) + nmeaSentence(ggaBody(fix));
}

std::string nmeaCycle(const SimFix& fix)
{
    // These satellite bodies are constant; only the first two sentences change with the fix.
    return nmeaPair(fix) + nmeaSentence("GPGSA,A,3,27,28,10,29,08,26,,,,,,,2.1,1.2,1.7")
        + nmeaSentence("GPGSV,2,1,08,27,68,123,45,28,45,060,42,10,30,200,39,29,20,300,37")
        + nmeaSentence("GPGSV,2,2,08,08,15,045,35,26,50,250,41,05,10,100,,12,05,330,");
}
