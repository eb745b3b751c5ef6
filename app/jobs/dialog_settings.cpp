#include "app/jobs/dialog_settings.h"

#include "platform/settings_file.h"

namespace {

HoviSettings dialogSettings()
{
    HoviSettings settings;
    std::string error;
    // A refused line leaves the good ones in force; the dialog has no place
    // to report it, and the command line's settings are its own options.
    readSettingsFile(settingsFilePath(), weekFixSettingProblem, &settings, &error);
    return settings;
}

} // namespace

WeekFixMode dialogWeekFix()
{
    HoviSettings settings = dialogSettings();
    WeekFixMode mode { WEEK_FIX_OFF, 0 };
    if (settings.weekFixGiven)
        parseWeekFixMode(settings.weekFix.c_str(), &mode);  // taken by its check, so it parses
    return mode;
}

std::string dialogOutputFolder()
{
    return dialogSettings().folder;
}

bool dialogArchiveOn()
{
    return dialogSettings().archive;
}

bool dialogWaypointsOn()
{
    return dialogSettings().waypoints;
}

bool dialogSplitByDay()
{
    return dialogSettings().split == "day";
}

bool saveDialogOutputFolder(const std::string& folder, std::string* error)
{
    return saveSettingsValue(settingsFilePath(), "folder", folderSettingText(folder), error);
}
