#pragma once
// The logger's sample sentences and helpers shared by the nmea tests.

#include "nmea/fix_record.h"

#include <cstdio>
#include <string>

inline const char* const SAMPLE_RMC = "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57";
inline const char* const SAMPLE_GGA = "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50";
inline const char* const SAMPLE_GSA = "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F";

// The values of the samples, as the parsers must compute them.
inline const double SAMPLE_LATITUDE = 48 + 56.3328 / 60.0;
inline const double SAMPLE_LONGITUDE = 11 + 46.8259 / 60.0;
inline const double SAMPLE_SPEED = 35.75 * 1.852 / 3.6;

// body ("$..." without '*') with its correct checksum appended.
inline std::string withChecksum(const std::string& body)
{
    unsigned sum = 0;
    for (std::size_t i = 1; i < body.size(); ++i)
        sum ^= static_cast<unsigned char>(body[i]);
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return body + "*" + digits;
}

inline FixRecord freshRecord()
{
    FixRecord record;
    initFixRecord(&record);
    return record;
}
