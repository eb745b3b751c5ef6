#include "nmea/fix_display.h"

#include "platform/c_format.h"
#include "platform/wide_text.h"
#include "resources/resource_ids.h"

#include <cmath>

// Texts always carry a decimal point: formatC ignores the desktop's locale.
// A zero position sent with 'S' or 'W' is -0.0; fabs keeps it from showing
// as "N -0.00000".
std::u16string fixDisplayText(int controlId, const FixRecord& record)
{
    switch (controlId) {
    case IDC_LATITUDE:
        return widen(record.latitude >= 0.0 ? formatC("N %.5f", std::fabs(record.latitude))
                                            : formatC("S %.5f", -record.latitude));
    case IDC_LONGITUDE:
        return widen(record.longitude >= 0.0 ? formatC("E %.5f", std::fabs(record.longitude))
                                             : formatC("W %.5f", -record.longitude));
    case IDC_ALTITUDE:
        return widen(formatC("%.1f m", record.altitude));
    case IDC_DATE:
        return widen(formatC("%02d.%02d.%04d", record.day, record.month, record.year));
    case IDC_TIME:
        return widen(formatC("%02d:%02d:%02d", record.hour, record.minute, record.second));
    case IDC_FIX:
        if (record.fix3d != 0)
            return u"3D Fix";
        return record.fixValid != 0 ? u"2D Fix" : u"No Fix";
    case IDC_SPEED:
        return widen(formatC("%.2f m/s", record.speed));
    case IDC_COURSE:
        return widen(formatC("%.1f ", record.course)) + u"\u00B0";
    case IDC_PDOP:
        return widen(formatC("PDOP %.1f", static_cast<double>(record.pdop)));
    case IDC_HDOP:
        return widen(formatC("HDOP %.1f", static_cast<double>(record.hdop)));
    case IDC_VDOP:
        return widen(formatC("VDOP %.1f", static_cast<double>(record.vdop)));
    case IDC_SATS:
        return widen(formatC("%d SAT", record.satellites));
    default:
        return std::u16string();
    }
}
