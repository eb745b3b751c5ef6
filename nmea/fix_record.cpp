#include "nmea/fix_record.h"

void initFixRecord(FixRecord* record)
{
    record->seenFlags = 0;
    record->sentenceFlags = 0;
    record->latitude = 4.0;
    record->longitude = 4.0;
    record->altitude = -1000.0;
    record->geoidSeparation = -1000.0;
    record->year = -1;
    record->month = -1;
    record->day = -1;
    record->hour = -1;
    record->minute = -1;
    record->second = -1;
    record->course = -999.99;
    record->speed = -999.99;
    record->hdop = -999.99f;
    record->vdop = -999.99f;
    record->pdop = -999.99f;
    record->satellites = -99;
    record->fixValid = -1;
    record->fix3d = -1;
}

namespace {

// Value of one checksum digit, or -1. Only upper-case hex digits count: the
// logger writes them so, and a lower-case pair is treated as a broken sum.
int checksumDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// $GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F
bool checksumOk(const char* sentence)
{
    if (sentence[0] == '\0')
        return true;
    unsigned sum = 0;
    const char* at = sentence + 1;
    for (; *at != '\0' && *at != '*'; ++at)
        sum ^= static_cast<unsigned char>(*at);
    // Without a star, or with fewer than two characters after it, there is
    // nothing to test against: such sentences are accepted as they are.
    if (*at != '*' || at[1] == '\0' || at[2] == '\0')
        return true;
    int high = checksumDigit(at[1]);
    int low = checksumDigit(at[2]);
    if (high < 0 || low < 0)
        return false;
    return static_cast<unsigned>(high * 16 + low) == sum;
}
