#pragma once
// The texts the live view shows for a fix record's values.

#include "nmea/fix_record.h"

#include <string>

// One text per value the live view shows, as it shows it.
struct FixDisplayTexts {
    std::u16string latitude;    // "N 48.93888", "S 48.93888"
    std::u16string longitude;   // "E 11.78043", "W 11.78043"
    std::u16string altitude;    // "353.1 m"
    std::u16string date;        // "05.08.2007"
    std::u16string time;        // "11:29:11"
    std::u16string fix;         // "3D Fix", "2D Fix" or "No Fix"
    std::u16string speed;       // "18.39 m/s"
    std::u16string course;      // "108.5 °"
    std::u16string pdop;        // "PDOP 3.2"
    std::u16string hdop;        // "HDOP 2.0"
    std::u16string vdop;        // "VDOP 2.5"
    std::u16string satellites;  // "6 SAT"

    bool operator==(const FixDisplayTexts&) const = default;
};

// The texts of every value of record, with a decimal point whatever the
// process locale; values not yet received show their initial readings.
FixDisplayTexts fixDisplayTexts(const FixRecord& record);
