#include "cli/output_folder.h"

#include "output/week_fix_mode.h"
#include "platform/settings_file.h"

#include <cstdio>

std::string settingsOutputFolder()
{
    HoviSettings settings;
    std::string error;
    if (readSettingsFile(settingsFilePath(), weekFixSettingProblem, &settings, &error) == SETTINGS_BAD)
        std::fprintf(stderr, "hovi: %s\n", error.c_str());
    return settings.folder;
}
