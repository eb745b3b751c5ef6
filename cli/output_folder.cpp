#include "cli/output_folder.h"

#include "platform/settings_file.h"

#include <cstdio>

namespace {

// Read once per run, so that a bad line is told once.
const HoviSettings& commandLineSettings()
{
    static const HoviSettings settings = [] {
        HoviSettings read;
        std::string error;
        if (readSettingsFile(settingsFilePath(), &read, &error) == SETTINGS_BAD)
            std::fprintf(stderr, "hovi: %s\n", error.c_str());
        return read;
    }();
    return settings;
}

} // namespace

std::string settingsOutputFolder()
{
    return commandLineSettings().folder;
}

bool settingsArchiveOn()
{
    return commandLineSettings().archive;
}
