/*
 * Holds the main dialog as constant data: an array of control rows and one window record that
 * points to it. mainDialogTemplate() returns that record by reference, so a caller reaches the
 * rows through its pointer and count, and has nothing to free.
 */
#include "app/resources/dialog_template.h"

#include "app/resources/resource_ids.h"

namespace {

// Each row gives id, name, kind, text, then x, y, width and height. Rows with equal y and height
// form a line: latitude, longitude and altitude start at x 4, 56 and 108, each 40 wide, which
// leaves gaps of 12.
const ControlTemplate kControls[] = {
    { IDC_EXIT, "IDC_EXIT", CONTROL_PUSH_BUTTON, u"Exit", 128, 0, 29, 15 },
    { IDC_GPS_START, "IDC_GPS_START", CONTROL_PUSH_BUTTON, u"GPS Start", 0, 16, 45, 15 },
    { IDC_STATUS, "IDC_STATUS", CONTROL_STATIC_TEXT, u"", 0, 152, 148, 8 },
    { IDC_COM_PORT, "IDC_COM_PORT", CONTROL_EDIT_BOX, u"8", 28, 2, 16, 12 },
    { IDC_COM_LABEL, "IDC_COM_LABEL", CONTROL_STATIC_TEXT, u"COM", 4, 4, 21, 8 },
    { IDC_GET_LOG, "IDC_GET_LOG", CONTROL_PUSH_BUTTON, u"Get Log", 0, 102, 45, 15 },
    { IDC_LATITUDE, "IDC_LATITUDE", CONTROL_STATIC_TEXT, u"N --", 4, 48, 40, 8 },
    { IDC_LONGITUDE, "IDC_LONGITUDE", CONTROL_STATIC_TEXT, u"E --", 56, 48, 40, 8 },
    { IDC_ALTITUDE, "IDC_ALTITUDE", CONTROL_STATIC_TEXT, u"-- m", 108, 48, 40, 8 },
    { IDC_DATE, "IDC_DATE", CONTROL_STATIC_TEXT, u"--", 4, 36, 40, 8 },
    { IDC_TIME, "IDC_TIME", CONTROL_STATIC_TEXT, u"--:--:--", 56, 36, 40, 8 },
    { IDC_FIX, "IDC_FIX", CONTROL_STATIC_TEXT, u"--", 108, 36, 40, 8 },
    { IDC_GET_LOG_STAT, "IDC_GET_LOG_STAT", CONTROL_PUSH_BUTTON, u"Get Log Stat", 0, 84, 45, 15 },
    { IDC_SPEED, "IDC_SPEED", CONTROL_STATIC_TEXT, u"-- m/s", 4, 60, 40, 8 },
    { IDC_COURSE, "IDC_COURSE", CONTROL_STATIC_TEXT, u"-- \u00B0", 56, 60, 40, 8 },
    { IDC_LOG_STATS, "IDC_LOG_STATS", CONTROL_STATIC_TEXT, u"- Points - Bytes", 52, 88, 104, 8 },
    { IDC_CLEAR_LOG, "IDC_CLEAR_LOG", CONTROL_PUSH_BUTTON, u"Clear Log", 0, 136, 45, 15 },
    { IDC_PDOP, "IDC_PDOP", CONTROL_STATIC_TEXT, u"PDOP -.-", 4, 72, 40, 8 },
    { IDC_HDOP, "IDC_HDOP", CONTROL_STATIC_TEXT, u"HDOP -.-", 56, 72, 40, 8 },
    { IDC_VDOP, "IDC_VDOP", CONTROL_STATIC_TEXT, u"VDOP -.-", 108, 72, 36, 8 },
    { IDC_SATS, "IDC_SATS", CONTROL_STATIC_TEXT, u"- SAT", 108, 60, 40, 8 },
    { IDC_LOGFILE, "IDC_LOGFILE", CONTROL_AUTO_CHECK_BOX, u"Logfile", 56, 18, 48, 10 },
    { IDC_DOWNLOAD_RESULT, "IDC_DOWNLOAD_RESULT", CONTROL_STATIC_TEXT, u"", 52, 104, 104, 8 },
    { IDC_FILE_PER_TRACK, "IDC_FILE_PER_TRACK", CONTROL_AUTO_CHECK_BOX, u"1 File per Track", 0, 120, 66, 10 },
    { IDC_PORT_STATE, "IDC_PORT_STATE", CONTROL_STATIC_TEXT, u"", 48, 4, 76, 8 },
};

// The count is computed from the array, so an added row is included without a change here. The
// window class is also part of the single-instance socket name: after changing it, a new start no
// longer finds an instance listening under the old name.
const DialogTemplate kMainDialog = {
    IDD_MAIN, u"Hovi get your tracks from WBT201", "hoviClass", "Tahoma", 8, 2, 128, 161, 164,
    kControls, sizeof kControls / sizeof kControls[0],
};

} // namespace

// The same static object on every call, valid until the program ends.
const DialogTemplate& mainDialogTemplate() { return kMainDialog; }
