/*
 * Supplies compile-time integer ids, which the dialog template stores beside their spelling as
 * strings, so renaming a control constant means changing its string there too.
 */
#pragma once
// Identifiers of the main dialog, its controls and the application icon.

constexpr int IDD_MAIN = 1001;
constexpr int IDI_APP = 8001;

// Control ids are distinct but have gaps, such as 4003 to 4005, so they can't serve as indexes
// into the template's rows.
constexpr int IDC_EXIT = 1;
constexpr int IDC_GPS_START = 4002;
constexpr int IDC_STATUS = 4003;
constexpr int IDC_COM_PORT = 4005;
constexpr int IDC_COM_LABEL = 4006;
constexpr int IDC_GET_LOG = 4023;
constexpr int IDC_LATITUDE = 4024;
constexpr int IDC_LONGITUDE = 4025;
constexpr int IDC_ALTITUDE = 4026;
constexpr int IDC_DATE = 4027;
constexpr int IDC_TIME = 4028;
constexpr int IDC_FIX = 4029;
constexpr int IDC_GET_LOG_STAT = 4030;
constexpr int IDC_SPEED = 4031;
constexpr int IDC_COURSE = 4032;
constexpr int IDC_LOG_STATS = 4033;
constexpr int IDC_CLEAR_LOG = 4034;
constexpr int IDC_PDOP = 4035;
constexpr int IDC_HDOP = 4036;
constexpr int IDC_VDOP = 4037;
constexpr int IDC_SATS = 4038;
constexpr int IDC_LOGFILE = 4039;
constexpr int IDC_DOWNLOAD_RESULT = 4040;
constexpr int IDC_FILE_PER_TRACK = 4042;
constexpr int IDC_PORT_STATE = 4044;
