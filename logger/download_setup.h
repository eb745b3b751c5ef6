#pragma once
// Everything a download is given before its first command, set up the same
// way for every front end: where its files go, the clocks its date
// correction compares, and the archive that keeps its blocks.

#include "logger/log_fetch.h"
#include "output/gpx_file_policy.h"
#include "output/week_rollover.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct DownloadSetup {
    GpxFileMode mode = GPX_ONE_FILE;
    std::string folder;  // "" the working folder
    WeekFixPolicy weekFix { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };
    ArchiveUse archive;  // an empty folder: no archive
    bool waypoints = false;  // marked points also as waypoints (GpxLayout)
};

// What the user chose.
struct DownloadChoices {
    GpxFileMode mode = GPX_ONE_FILE;
    std::string folder;         // "" the working folder
    WeekFixMode weekFix { WEEK_FIX_OFF, 0 };
    std::string archiveFolder;  // "" keeps no archive
    bool fetchAll = false;      // fetch every block even when the archive has it
    bool waypoints = false;     // marked points also as waypoints (GpxLayout)
};

// Reads the logger's clock (UTC seconds), none when it does not tell it.
using DeviceClockFn = std::function<std::optional<std::int64_t>()>;

// The setup for choices. The device clock is wanted by an automatic date
// correction and by the archive, which keeps it for a later export's: only
// then is deviceClock asked, once. The host clock is now.
DownloadSetup setUpDownload(const DownloadChoices& choices, const DeviceClockFn& deviceClock);
