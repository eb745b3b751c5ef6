#pragma once
// hovi's settings file, hovi.conf in the configuration folder: one
// "key=value" a line, for choices the dialog has no control for.

#include "platform/week_fix_mode.h"

#include <string>

struct HoviSettings {
    bool weekFixGiven = false;  // the file has a good week-fix line
    WeekFixMode weekFix;        // its value; the last such line counts
};

// Sample:
//   # dates of my 2007 logger
//   week-fix = auto
// Blank lines and text from '#' on are skipped, blanks around key and value
// dropped, unknown keys ignored. A line that is not key=value, or a week-fix
// value parseWeekFixMode refuses, is skipped and makes the result false, with
// "line N: ..." for the first such line in *error; the other lines still count.
bool parseSettingsText(const std::string& text, HoviSettings* settings, std::string* error);

// hoviConfigDir() + "/hovi.conf".
std::string settingsFilePath();

enum SettingsFileResult {
    SETTINGS_READ,    // read; settings filled from it
    SETTINGS_ABSENT,  // no file at path; settings untouched
    SETTINGS_BAD,     // unreadable, or a line was refused (the good lines still count)
};

// Reads the file at path into settings; for SETTINGS_BAD *error names the
// file and the problem and says what to do.
SettingsFileResult readSettingsFile(const std::string& path, HoviSettings* settings, std::string* error);
