#pragma once
// The three understood sentences read into values of their own: each field as
// the sentence carries it, known or empty. Nothing here keeps state or judges
// what a field is worth; the live view's rules are in nmea/fix_values.h.
// The caller checks the checksum (checksumOk) first.

#include <optional>

constexpr int NMEA_LINE_MAX = 126;
// One field with its terminator; a longer field is cut to it.
constexpr int FIELD_BUFFER_SIZE = 128;

struct FixTime {
    int hour, minute, second;  // the fraction of the seconds is dropped

    bool operator==(const FixTime&) const = default;
};

struct FixDate {
    int year, month, day;  // year: 2000 + the two digits sent

    bool operator==(const FixDate&) const = default;
};

// A latitude or longitude field with the hemisphere letter behind it.
struct Coordinate {
    std::optional<double> degrees;  // unsigned; empty when the field is too short
    bool negative = false;          // the letter is 'S' (latitude) or 'W' (longitude)

    // The degrees signed by the letter; empty when there are none.
    std::optional<double> value() const;

    bool operator==(const Coordinate&) const = default;
};

// $GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57
// Fields 1 to 9; magnetic variation and mode behind the date are not read.
struct RmcSentence {
    std::optional<FixTime> time;       // hhmmss[.sss], at least six characters
    std::optional<char> status;        // first character: 'A' active, 'V' void
    Coordinate latitude;               // ddmm.mmmm, at least two characters; N or S
    Coordinate longitude;              // dddmm.mmmm, at least three characters; E or W
    std::optional<double> speedKnots;  // speed over ground
    std::optional<double> course;      // course over ground, degrees
    std::optional<FixDate> date;       // ddmmyy, at least six characters

    bool operator==(const RmcSentence&) const = default;
};

// $GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50
// Fields 1 to 12; DGPS age and station are not read.
struct GgaSentence {
    std::optional<FixTime> time;
    Coordinate latitude;
    Coordinate longitude;
    std::optional<char> quality;         // first character: '0' none, '1' GPS, '2' DGPS, '6' estimated, ...
    std::optional<int> satellites;       // satellites used
    std::optional<float> hdop;
    std::optional<double> altitude;      // antenna altitude
    std::optional<char> altitudeUnit;    // first character, 'M' for metres
    std::optional<double> separation;    // geoid separation
    std::optional<char> separationUnit;  // first character, 'M' for metres

    bool operator==(const GgaSentence&) const = default;
};

// $GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F
// Fields 2 to 17; the mode (A or M) in field 1 is not read.
struct GsaSentence {
    std::optional<char> fixKind;  // first character: '1' none, '2' 2D, '3' 3D
    int satellitesListed = 0;     // non-empty fields among the twelve satellite numbers
    std::optional<float> pdop;
    std::optional<float> hdop;
    std::optional<float> vdop;

    bool operator==(const GsaSentence&) const = default;
};

// Each reads sentence ("$GP...", no line end) when its first field begins
// with the reader's six-character identifier ("$GPRMCX" passes as "$GPRMC"),
// and gives nothing otherwise. Fields end at ',' and the sentence at '*' or
// its end; a missing field reads as an empty one. Numbers read as the "C"
// locale's atoi and atof do: text without digits is 0.
std::optional<RmcSentence> readRmc(const char* sentence);
std::optional<GgaSentence> readGga(const char* sentence);
std::optional<GsaSentence> readGsa(const char* sentence);
