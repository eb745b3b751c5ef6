/*
 * Turns a fix record into the strings of the live view, one per value, each formatted on its own
 * and widened to UTF-16. It keeps no state and ignores the flag masks, so a value that never
 * arrived is printed from its initial number.
 */
#include "nmea/fix_display.h"

#include "platform/c_format.h"
#include "platform/wide_text.h"

#include <cmath>

// Texts always carry a decimal point: formatC ignores the desktop's locale.
// A zero position sent with 'S' or 'W' is -0.0; fabs keeps it from showing
// as "N -0.00000".
FixDisplayTexts fixDisplayTexts(const FixRecord& record)
{
    FixDisplayTexts texts;
    texts.latitude = widen(record.latitude >= 0.0 ? formatC("N %.5f", std::fabs(record.latitude))
                                                  : formatC("S %.5f", -record.latitude));
    texts.longitude = widen(record.longitude >= 0.0 ? formatC("E %.5f", std::fabs(record.longitude))
                                                    : formatC("W %.5f", -record.longitude));
    texts.altitude = widen(formatC("%.1f m", record.altitude));
    // The field width counts a minus sign, so a fresh record with -1 in all three fields reads
    // "-1.-1.-001".
    texts.date = widen(formatC("%02d.%02d.%04d", record.day, record.month, record.year));
    texts.time = widen(formatC("%02d:%02d:%02d", record.hour, record.minute, record.second));
    // fix3d is tested first; fixValid only chooses between 2D and none once fix3d is 0.
    if (record.fix3d != 0)
        texts.fix = u"3D Fix";
    else
        texts.fix = record.fixValid != 0 ? u"2D Fix" : u"No Fix";
    texts.speed = widen(formatC("%.2f m/s", record.speed));
    texts.course = widen(formatC("%.1f ", record.course)) + u"\u00B0";
    texts.pdop = widen(formatC("PDOP %.1f", static_cast<double>(record.pdop)));
    texts.hdop = widen(formatC("HDOP %.1f", static_cast<double>(record.hdop)));
    texts.vdop = widen(formatC("VDOP %.1f", static_cast<double>(record.vdop)));
    texts.satellites = widen(formatC("%d SAT", record.satellites));
    return texts;
}
