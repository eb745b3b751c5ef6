#include "app/jobs/dialog_settings.h"

#include "platform/settings_file.h"

#include <string>

WeekFixMode dialogWeekFix()
{
    HoviSettings settings;
    std::string error;
    // A refused line leaves the good ones in force; the dialog has no place
    // to report it, and the command line's settings are its own options.
    readSettingsFile(settingsFilePath(), &settings, &error);
    return settings.weekFixGiven ? settings.weekFix : WeekFixMode { WEEK_FIX_OFF, 0 };
}
