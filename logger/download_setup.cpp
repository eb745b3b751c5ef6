/*
 * Turns the user's choices into a DownloadSetup, reading the host clock once so that date
 * correction and archive share the same instant.
 */
#include "logger/download_setup.h"

#include <ctime>

DownloadSetup setUpDownload(const DownloadChoices& choices, const DeviceClockFn& deviceClock)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t hostClock = static_cast<std::int64_t>(now.tv_sec);
    std::int64_t hostClockNs = hostClock * 1000000000 + now.tv_nsec;
    bool autoFix = choices.weekFix.kind == WEEK_FIX_AUTO;
    std::optional<std::int64_t> clock;
    if ((autoFix || !choices.archiveFolder.empty()) && deviceClock)
        clock = deviceClock();
    DownloadSetup setup;
    setup.mode = choices.mode;
    setup.folder = choices.folder;
    setup.waypoints = choices.waypoints;
    // A device clock read only for the archive is withheld here, so a fixed or switched-off
    // correction gets none.
    setup.weekFix = WeekFixPolicy { choices.weekFix, autoFix ? clock : std::nullopt, hostClock };
    if (!choices.archiveFolder.empty())
        setup.archive = ArchiveUse { choices.archiveFolder, choices.fetchAll, clock, hostClock, ARCHIVE_LOCK_WAIT_MS,
            hostClockNs };
    return setup;
}
