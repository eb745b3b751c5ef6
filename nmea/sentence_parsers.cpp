#include "nmea/sentence_parsers.h"

#include "nmea/nmea_numbers.h"
#include "nmea/sentence_framing.h"
#include "platform/c_numbers.h"

#include <climits>
#include <cstring>

namespace {

// Copies the field at *at into field, up to the next ',' or '*' or the end,
// and leaves *at on that separator. A field longer than the buffer cannot
// come from a line of NMEA_LINE_MAX characters; should one arrive anyway, it
// is cut to the buffer and the rest of it is skipped.
int copyField(const char** at, char* field)
{
    const char* from = *at;
    int length = 0;
    for (; *from != '\0' && *from != ',' && *from != '*'; ++from)
        if (length < FIELD_BUFFER_SIZE - 1)
            field[length++] = *from;
    field[length] = '\0';
    *at = from;
    return length;
}

// Walks the fields of sentence and hands each to handle(number, field,
// length), which returns false to stop the walk. A '*' or the end of the
// sentence ends the walk after the field in front of it.
template <typename Handler>
void forEachField(const char* sentence, Handler handle)
{
    char field[FIELD_BUFFER_SIZE];
    const char* at = sentence;
    for (int number = 0; *at != '\0'; ++number) {
        int length = copyField(&at, field);
        if (!handle(number, field, length))
            return;
        if (*at != ',')
            return;
        ++at;
    }
}

bool identifierMatches(const char* field, const char* identifier)
{
    return std::strncmp(field, identifier, 6) == 0;
}

// 4856.3328 -> 48 + 56.3328 / 60; needs at least the two degree digits.
double latitudeValue(const char* field, int length)
{
    double minutes = length == 2 ? 0.0 : nmeaRealValue(field + 2) / 60.0;
    return decimalPrefixValueN(field, 2) + minutes;
}

// 01146.8259 -> 11 + 46.8259 / 60; needs at least the three degree digits.
double longitudeValue(const char* field, int length)
{
    double minutes = length == 3 ? 0.0 : nmeaRealValue(field + 3) / 60.0;
    return decimalPrefixValueN(field, 3) + minutes;
}

// 112911.000 -> 11:29:11; the fraction of the seconds is dropped.
void storeTime(const char* field, FixRecord* record)
{
    record->hour = decimalPrefixValueN(field, 2);
    record->minute = decimalPrefixValueN(field + 2, 2);
    record->second = decimalPrefixValue(field + 4);
    record->sentenceFlags |= FIX_TIME;
}

// 050807 -> 5 August 2007. A year field of many digits saturates instead of
// overflowing when 2000 is added.
void storeDate(const char* field, FixRecord* record)
{
    record->day = decimalPrefixValueN(field, 2);
    record->month = decimalPrefixValueN(field + 2, 2);
    int year = decimalPrefixValue(field + 4);
    record->year = year > INT_MAX - 2000 ? INT_MAX : year + 2000;
    record->sentenceFlags |= FIX_DATE;
}

} // namespace

// $GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57
void parseRmc(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    // Position, speed and course count only when this very sentence said 'A':
    // receivers fill them with stale values while the status is 'V'.
    auto statusActive = [record] {
        return (record->sentenceFlags & FIX_VALIDITY) != 0 && record->fixValid != 0;
    };
    forEachField(sentence, [&](int number, const char* field, int length) {
        switch (number) {
        case 0:
            return identifierMatches(field, "$GPRMC");
        case 1:
            if (length >= 6)
                storeTime(field, record);
            break;
        case 2:
            if (length > 0) {
                record->fixValid = field[0] == 'A' ? 1 : 0;
                record->sentenceFlags |= FIX_VALIDITY;
            }
            break;
        case 3:
            if (statusActive() && length >= 2) {
                record->latitude = latitudeValue(field, length);
                record->sentenceFlags |= FIX_LATITUDE;
            }
            break;
        case 4:
            if (field[0] == 'S' && (record->sentenceFlags & FIX_LATITUDE))
                record->latitude = -record->latitude;
            break;
        case 5:
            if (statusActive() && length >= 3) {
                record->longitude = longitudeValue(field, length);
                record->sentenceFlags |= FIX_LONGITUDE;
            }
            break;
        case 6:
            if (field[0] == 'W' && (record->sentenceFlags & FIX_LONGITUDE))
                record->longitude = -record->longitude;
            break;
        case 7:
            if (statusActive() && length > 0) {
                record->speed = nmeaRealValue(field) * 1.852 / 3.6;  // knots to m/s
                record->sentenceFlags |= FIX_SPEED;
            }
            break;
        case 8:
            if (statusActive() && length > 0) {
                record->course = nmeaRealValue(field);
                record->sentenceFlags |= FIX_COURSE;
            }
            break;
        default:  // 9: the date; magnetic variation and mode behind it are not read
            if (length >= 6)
                storeDate(field, record);
            return false;
        }
        return true;
    });
    record->seenFlags |= record->sentenceFlags;
}

// $GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50
void parseGga(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    // Position and heights wait here until the quality and unit fields say
    // whether they may replace the record's values.
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double separation = 0.0;
    bool positionTaken = false;
    forEachField(sentence, [&](int number, const char* field, int length) {
        switch (number) {
        case 0:
            return identifierMatches(field, "$GPGGA");
        case 1:
            if (length >= 6)
                storeTime(field, record);
            break;
        case 2:
            if (length >= 2) {
                latitude = latitudeValue(field, length);
                record->sentenceFlags |= FIX_LATITUDE;
            }
            break;
        case 3:
            if (field[0] == 'S')
                latitude = -latitude;
            break;
        case 4:
            if (length >= 3) {
                longitude = longitudeValue(field, length);
                record->sentenceFlags |= FIX_LONGITUDE;
            }
            break;
        case 5:
            if (field[0] == 'W')
                longitude = -longitude;
            break;
        case 6:
            if (length > 0) {
                // 1 GPS, 2 differential, 6 dead reckoning: the receiver stands by the position.
                if (field[0] == '1' || field[0] == '2' || field[0] == '6') {
                    record->fixValid = 1;
                    record->latitude = latitude;
                    record->longitude = longitude;
                    positionTaken = true;
                } else {
                    record->fixValid = 0;
                }
                record->sentenceFlags |= FIX_VALIDITY;
            }
            break;
        case 7:
            if (length > 0) {
                record->satellites = decimalPrefixValue(field);
                record->sentenceFlags |= FIX_SATELLITES;
            }
            break;
        case 8:
            if (length > 0) {
                record->hdop = nmeaFloatValue(nmeaRealValue(field));
                record->sentenceFlags |= FIX_HDOP;
            }
            break;
        case 9:
            if (length > 0) {
                altitude = nmeaRealValue(field);
                record->sentenceFlags |= FIX_ALTITUDE;
            }
            break;
        case 10:
            if (length > 0) {
                if (field[0] == 'M' && record->fixValid != 0)
                    record->altitude = altitude;
                else
                    record->sentenceFlags &= ~FIX_ALTITUDE;
            }
            break;
        case 11:
            if (length > 0) {
                separation = nmeaRealValue(field);
                record->sentenceFlags |= FIX_GEOID_SEPARATION;
            }
            break;
        default:  // 12: unit of the separation; DGPS age and station are not read
            if (length > 0) {
                if (field[0] == 'M')
                    record->geoidSeparation = separation;
                else
                    record->sentenceFlags &= ~FIX_GEOID_SEPARATION;
            }
            return false;
        }
        return true;
    });
    // Only a quality that stands by the position lets it through: an empty or
    // missing quality field reports none, so no position is shown.
    if (!positionTaken)
        record->sentenceFlags &= ~(FIX_LATITUDE | FIX_LONGITUDE);
    record->seenFlags |= record->sentenceFlags;
}

// $GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F
void parseGsa(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    int satellitesUsed = 0;
    forEachField(sentence, [&](int number, const char* field, int length) {
        if (number == 0)
            return identifierMatches(field, "$GPGSA");
        if (length == 0)
            return number < 17;
        switch (number) {
        case 1:  // mode, A or M: not used
            break;
        case 2:
            record->fixValid = field[0] == '2' || field[0] == '3' ? 1 : 0;
            record->fix3d = field[0] == '3' ? 1 : 0;
            record->sentenceFlags |= FIX_VALIDITY | FIX_KIND;
            break;
        case 15:
            record->pdop = nmeaFloatValue(nmeaRealValue(field));
            record->sentenceFlags |= FIX_PDOP;
            break;
        case 16:
            record->hdop = nmeaFloatValue(nmeaRealValue(field));
            record->sentenceFlags |= FIX_HDOP;
            break;
        case 17:
            record->vdop = nmeaFloatValue(nmeaRealValue(field));
            record->sentenceFlags |= FIX_VDOP;
            return false;
        default:  // 3 to 14: one satellite number each
            ++satellitesUsed;
            break;
        }
        return true;
    });
    // Only the receiver's list tells how many it uses; an empty list says nothing.
    if (satellitesUsed > 0) {
        record->satellites = satellitesUsed;
        record->sentenceFlags |= FIX_SATELLITES;
    }
    record->seenFlags |= record->sentenceFlags;
}

SentenceResult parseSentence(const char* sentence, FixRecord* record)
{
    SentenceResult result = SENTENCE_OTHER;
    if (std::strncmp(sentence, "$GPRMC", 6) == 0) {
        if (checksumOk(sentence)) {
            parseRmc(sentence, record);
            result = SENTENCE_RMC;
        } else {
            result = SENTENCE_BAD_CHECKSUM;
        }
    }
    if (std::strncmp(sentence, "$GPGGA", 6) == 0) {
        if (checksumOk(sentence)) {
            parseGga(sentence, record);
            result = SENTENCE_GGA;
        } else {
            result = SENTENCE_BAD_CHECKSUM;
        }
    }
    if (std::strncmp(sentence, "$GPGSA", 6) == 0) {
        if (checksumOk(sentence)) {
            parseGsa(sentence, record);
            result = SENTENCE_GSA;
        } else {
            result = SENTENCE_BAD_CHECKSUM;
        }
    }
    return result;
}
