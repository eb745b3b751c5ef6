#pragma once
// The latest values received from the logger's NMEA output, with two flag
// masks telling which values have been delivered.

constexpr int FIX_LATITUDE = 0x0001;
constexpr int FIX_LONGITUDE = 0x0002;
constexpr int FIX_ALTITUDE = 0x0004;
constexpr int FIX_GEOID_SEPARATION = 0x0008;
constexpr int FIX_DATE = 0x0010;
constexpr int FIX_TIME = 0x0020;
constexpr int FIX_COURSE = 0x0040;
constexpr int FIX_SPEED = 0x0080;
constexpr int FIX_HDOP = 0x0100;
constexpr int FIX_VDOP = 0x0200;
constexpr int FIX_PDOP = 0x0400;
constexpr int FIX_SATELLITES = 0x0800;
constexpr int FIX_VALIDITY = 0x1000;
constexpr int FIX_KIND = 0x2000;

struct FixRecord {
    int seenFlags;      // every bit delivered since initFixRecord
    int sentenceFlags;  // the bits of the sentence parsed last
    double latitude;    // degrees, north positive
    double longitude;   // degrees, east positive
    double altitude;    // metres
    double geoidSeparation;
    int year, month, day;
    int hour, minute, second;
    double course;      // degrees
    double speed;       // metres per second
    float hdop, vdop, pdop;
    int satellites;
    int fixValid;       // 1 usable fix, 0 none, -1 not yet reported
    int fix3d;          // 1 three-dimensional, 0 not, -1 not yet reported

    bool operator==(const FixRecord&) const = default;
};

// Sets every field to its initial value (no valid readings, both masks 0).
void initFixRecord(FixRecord* record);
