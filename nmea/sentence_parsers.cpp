#include "nmea/sentence_parsers.h"

#include "nmea/sentence_framing.h"

#include <cstring>

namespace {

template <typename T, typename U>
void storeKnown(const std::optional<T>& value, U* field, int flag, FixRecord* record)
{
    if (value) {
        *field = *value;
        record->sentenceFlags |= flag;
    }
}

// Stores each known value and sets its bit; the bits join seenFlags.
void storeValues(const FixValues& v, FixRecord* r)
{
    storeKnown(v.latitude, &r->latitude, FIX_LATITUDE, r);
    storeKnown(v.longitude, &r->longitude, FIX_LONGITUDE, r);
    storeKnown(v.altitude, &r->altitude, FIX_ALTITUDE, r);
    storeKnown(v.geoidSeparation, &r->geoidSeparation, FIX_GEOID_SEPARATION, r);
    if (v.date) {
        r->year = v.date->year, r->month = v.date->month, r->day = v.date->day;
        r->sentenceFlags |= FIX_DATE;
    }
    if (v.time) {
        r->hour = v.time->hour, r->minute = v.time->minute, r->second = v.time->second;
        r->sentenceFlags |= FIX_TIME;
    }
    storeKnown(v.course, &r->course, FIX_COURSE, r);
    storeKnown(v.speed, &r->speed, FIX_SPEED, r);
    storeKnown(v.hdop, &r->hdop, FIX_HDOP, r);
    storeKnown(v.vdop, &r->vdop, FIX_VDOP, r);
    storeKnown(v.pdop, &r->pdop, FIX_PDOP, r);
    storeKnown(v.satellites, &r->satellites, FIX_SATELLITES, r);
    storeKnown(v.fixValid, &r->fixValid, FIX_VALIDITY, r);
    storeKnown(v.fix3d, &r->fix3d, FIX_KIND, r);
    r->seenFlags |= r->sentenceFlags;
}

// What the record has always kept of a GGA beyond the values it delivers,
// kept so that the record and the dialog's texts stay as they were. A quality that stands by the fix writes
// the position even from an empty field (0, signed by its hemisphere letter),
// and a unit 'M' writes its height from an empty field (0), both without
// their bits; a height sent without a unit sets its bit but leaves the value.
// Called before the delivered values are stored.
void storeGgaLeftovers(const GgaSentence& gga, const FixValues& delivered, FixRecord* r)
{
    if (delivered.fixValid == true) {
        if (!gga.latitude.degrees)
            r->latitude = gga.latitude.negative ? -0.0 : 0.0;
        if (!gga.longitude.degrees)
            r->longitude = gga.longitude.negative ? -0.0 : 0.0;
    }
    if (gga.altitudeUnit == 'M' && !gga.altitude && delivered.fixValid.value_or(r->fixValid != 0))
        r->altitude = 0.0;
    if (gga.separationUnit == 'M' && !gga.separation)
        r->geoidSeparation = 0.0;
    if (gga.altitude && !gga.altitudeUnit)
        r->sentenceFlags |= FIX_ALTITUDE;
    if (gga.separation && !gga.separationUnit)
        r->sentenceFlags |= FIX_GEOID_SEPARATION;
}

} // namespace

// $GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57
FixValues parseRmc(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    std::optional<RmcSentence> rmc = readRmc(sentence);
    if (!rmc)
        return {};
    FixValues delivered = rmcValues(*rmc);
    storeValues(delivered, record);
    return delivered;
}

// $GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50
FixValues parseGga(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    std::optional<GgaSentence> gga = readGga(sentence);
    if (!gga)
        return {};
    FixValues delivered = ggaValues(*gga, record->fixValid != 0);
    storeGgaLeftovers(*gga, delivered, record);
    storeValues(delivered, record);
    return delivered;
}

// $GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F
FixValues parseGsa(const char* sentence, FixRecord* record)
{
    record->sentenceFlags = 0;
    std::optional<GsaSentence> gsa = readGsa(sentence);
    if (!gsa)
        return {};
    FixValues delivered = gsaValues(*gsa);
    storeValues(delivered, record);
    return delivered;
}

SentenceResult parseSentence(const char* sentence, FixRecord* record, FixValues* delivered)
{
    using Parser = FixValues (*)(const char*, FixRecord*);
    struct Kind {
        const char* identifier;
        Parser parse;
        SentenceResult result;
    };
    static const Kind KINDS[] = {
        { "$GPRMC", parseRmc, SENTENCE_RMC },
        { "$GPGGA", parseGga, SENTENCE_GGA },
        { "$GPGSA", parseGsa, SENTENCE_GSA },
    };
    if (delivered)
        *delivered = {};
    for (const Kind& kind : KINDS) {
        if (std::strncmp(sentence, kind.identifier, 6) != 0)
            continue;
        if (!checksumOk(sentence))
            return SENTENCE_BAD_CHECKSUM;
        FixValues values = kind.parse(sentence, record);
        if (delivered)
            *delivered = values;
        return kind.result;
    }
    return SENTENCE_OTHER;
}
