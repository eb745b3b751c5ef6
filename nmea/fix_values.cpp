/*
 * Decides which fields of a parsed RMC, GGA or GSA sentence may reach the live view. Each sentence
 * first becomes a FixValues in which a withheld or missing field stays empty, and takeFixValues
 * then lays that over the latest values. An empty field therefore means "no news" and never erases
 * an earlier reading.
 */
#include "nmea/fix_values.h"

namespace {

// 1 GPS, 2 differential, 6 dead reckoning: the receiver stands by the position.
bool qualityStandsBy(char quality)
{
    return quality == '1' || quality == '2' || quality == '6';
}

template <typename T>
void take(std::optional<T>* latest, const std::optional<T>& delivered)
{
    if (delivered)
        *latest = delivered;
}

} // namespace

FixValues rmcValues(const RmcSentence& rmc)
{
    FixValues values;
    values.time = rmc.time;
    values.date = rmc.date;
    if (rmc.status)
        values.fixValid = *rmc.status == 'A';
    // False for an empty status too, so no position is taken then. value() throws on an empty
    // optional: a sentence with 'A' must bring both coordinates.
    if (values.fixValid == true) {
        values.latitude = rmc.latitude.value();
        values.longitude = rmc.longitude.value();
        // One knot is 1.852 km/h, and 3.6 km/h is 1 m/s: 10 knots give about 5.14 m/s.
        if (rmc.speedKnots)
            values.speed = *rmc.speedKnots * 1.852 / 3.6;  // knots to m/s
        values.course = rmc.course;
    }
    return values;
}

FixValues ggaValues(const GgaSentence& gga, bool validBefore)
{
    FixValues values;
    values.time = gga.time;
    values.satellites = gga.satellites;
    values.hdop = gga.hdop;
    if (gga.quality)
        values.fixValid = qualityStandsBy(*gga.quality);
    if (values.fixValid == true) {
        values.latitude = gga.latitude.value();
        values.longitude = gga.longitude.value();
    }
    // This sentence's own quality outranks validBefore: with '0' the altitude is dropped even if
    // the fix was valid before.
    if (gga.altitudeUnit == 'M' && values.fixValid.value_or(validBefore))
        values.altitude = gga.altitude;
    if (gga.separationUnit == 'M')
        values.geoidSeparation = gga.separation;
    return values;
}

FixValues gsaValues(const GsaSentence& gsa)
{
    FixValues values;
    // An empty kind leaves both values empty, while '1' sets both to false.
    if (gsa.fixKind) {
        values.fixValid = *gsa.fixKind == '2' || *gsa.fixKind == '3';
        values.fix3d = *gsa.fixKind == '3';
    }
    // An empty list leaves the count unset, so merging keeps the one a GGA gave.
    if (gsa.satellitesListed > 0)
        values.satellites = gsa.satellitesListed;
    values.pdop = gsa.pdop;
    values.hdop = gsa.hdop;
    values.vdop = gsa.vdop;
    return values;
}

void takeFixValues(FixValues* latest, const FixValues& delivered)
{
    take(&latest->latitude, delivered.latitude);
    take(&latest->longitude, delivered.longitude);
    take(&latest->altitude, delivered.altitude);
    take(&latest->geoidSeparation, delivered.geoidSeparation);
    take(&latest->date, delivered.date);
    take(&latest->time, delivered.time);
    take(&latest->course, delivered.course);
    take(&latest->speed, delivered.speed);
    take(&latest->hdop, delivered.hdop);
    take(&latest->vdop, delivered.vdop);
    take(&latest->pdop, delivered.pdop);
    take(&latest->satellites, delivered.satellites);
    take(&latest->fixValid, delivered.fixValid);
    take(&latest->fix3d, delivered.fix3d);
}
