/*
 * Combines the settings file with command line options to decide where files go and how GPX output
 * is split. The settings are read at the first question and shared by all later ones. An option
 * given on the command line wins over the setting. The chosen folder remembers its origin: one
 * from the settings is only checked, while one from the command line is created when needed.
 */
#include "cli/output_folder.h"

#include "output/week_fix_mode.h"
#include "platform/folder_state.h"
#include "platform/settings_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Read once per run, so that a bad line is told once.
const HoviSettings& commandLineSettings()
{
    // A function-local static is initialised on first use only, so later changes to the file have
    // no effect in this run.
    static const HoviSettings settings = [] {
        HoviSettings read;
        std::string error;
        if (readSettingsFile(settingsFilePath(), weekFixSettingProblem, &read, &error) == SETTINGS_BAD)
            std::fprintf(stderr, "hovi: %s\n", error.c_str());
        // Returned after a bad file too: the error is reported and the run goes on with what read
        // holds.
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

bool settingsSplitByDay()
{
    return commandLineSettings().split == "day";
}

std::optional<std::string> settingsValueOf(const std::string& key)
{
    const auto& others = commandLineSettings().otherKeys;
    auto found = others.find(key);
    if (found == others.end())
        return std::nullopt;
    return found->second;
}

// Either split option overrides the split setting: perTrack with split "day" gives a file per
// track. With both options the second test wins, a file per day. Waypoints are on when either side
// asks, so the option cannot turn the setting off.
GpxLayout chooseGpxLayout(bool perTrack, bool perDay, bool waypoints)
{
    const HoviSettings& settings = commandLineSettings();
    GpxLayout layout { GPX_ONE_FILE, waypoints || settings.waypoints };
    if (perTrack || (!perDay && settings.split == "track"))
        layout.mode = GPX_FILE_PER_TRACK;
    if (perDay || (!perTrack && settings.split == "day"))
        layout.mode = GPX_FILE_PER_DAY;
    return layout;
}

OutputFolder chooseOutputFolder(const std::string& dirOption, bool dirGiven)
{
    if (dirGiven)
        return { dirOption, false };
    std::string folder = settingsOutputFolder();
    // An empty folder setting counts as none, which makes both functions below accept it without
    // touching the disk.
    return { folder, !folder.empty() };
}

ExitCode checkSettingsFolder(const OutputFolder& folder)
{
    if (!folder.fromSettings)
        return EXIT_DONE;
    FolderState state = folderState(folder.path);
    if (state == FOLDER_WRITABLE)
        return EXIT_DONE;
    std::fprintf(stderr, "hovi: cannot write into the folder %s (folder= in %s): %s; create it or choose "
                         "another, or give one with -d\n",
        folder.path.c_str(), settingsFilePath().c_str(),
        state == FOLDER_MISSING ? "it does not exist" : "it is not a writable folder");
    return EXIT_FILE;
}

ExitCode makeOutputFolder(const OutputFolder& folder)
{
    if (folder.fromSettings || folder.path.empty())
        return EXIT_DONE;
    std::error_code made;
    // An existing folder is no error but makes the call return false, so the error code is tested
    // and not the result.
    std::filesystem::create_directories(folder.path, made);
    if (!made)
        return EXIT_DONE;
    std::fprintf(stderr, "hovi: cannot make the folder %s: %s; give another with -d\n", folder.path.c_str(),
        made.message().c_str());
    return EXIT_FILE;
}
