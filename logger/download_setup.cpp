/*
 * Gathers the user's choices and both clocks into one setup, so that date correction and archive
 * share the same readings.
 */
#include "logger/download_setup.h"

#include <ctime>

DownloadSetup setUpDownload(const DownloadChoices& choices, const DeviceClockFn& deviceClock)
{
    std::int64_t hostClock = static_cast<std::int64_t>(std::time(nullptr));
    bool autoFix = choices.weekFix.kind == WEEK_FIX_AUTO;
    std::optional<std::int64_t> clock;
    if ((autoFix || !choices.archiveFolder.empty()) && deviceClock)
        clock = deviceClock();
    DownloadSetup setup;
    setup.mode = choices.mode;
    setup.folder = choices.folder;
    setup.waypoints = choices.waypoints;
    // When only the archive caused the logger's clock to be read, the correction gets none.
    setup.weekFix = WeekFixPolicy { choices.weekFix, autoFix ? clock : std::nullopt, hostClock };
    if (!choices.archiveFolder.empty())
        setup.archive = ArchiveUse { choices.archiveFolder, choices.fetchAll, clock, hostClock };
    return setup;
}
