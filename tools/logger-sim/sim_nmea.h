#pragma once
// NMEA 0183 output of the simulated receiver: a fix moving along a circle.

#include <string>

struct SimFix {
    double utcSeconds;  // seconds since 1970, with the fraction
    double latitude;    // degrees, north positive
    double longitude;   // degrees, east positive
    double altitude;    // metres
    double speedKnots;
    double course;      // degrees
};

// The fix elapsedSeconds after the start of the simulated drive.
SimFix syntheticFix(double utcSeconds, double elapsedSeconds);

// "$" body "*" checksum CR LF; the checksum is the XOR of the body, upper-case hex.
std::string nmeaSentence(const std::string& body);
// One cycle: $GPRMC, $GPGGA, $GPGSA and the $GPGSV messages.
std::string nmeaCycle(const SimFix& fix);
// $GPRMC and $GPGGA alone, for replies that NMEA traffic gets into.
std::string nmeaPair(const SimFix& fix);
