#include "logger/download_setup.h"

#include "nmea/device_clock.h"

#include <ctime>

DownloadSetup setUpDownload(SerialPort& port, const DownloadChoices& choices, const std::string& firstSentence)
{
    std::int64_t hostClock = static_cast<std::int64_t>(std::time(nullptr));
    bool autoFix = choices.weekFix.kind == WEEK_FIX_AUTO;
    std::optional<std::int64_t> deviceClock;
    if (autoFix || !choices.archiveFolder.empty()) {
        deviceClock = deviceClockOf(firstSentence.c_str());
        if (!deviceClock)
            deviceClock = readDeviceClock(port);
    }
    DownloadSetup setup;
    setup.mode = choices.mode;
    setup.folder = choices.folder;
    setup.weekFix = WeekFixPolicy { choices.weekFix, autoFix ? deviceClock : std::nullopt, hostClock };
    if (!choices.archiveFolder.empty())
        setup.archive = ArchiveUse { choices.archiveFolder, choices.fetchAll, deviceClock, hostClock };
    return setup;
}
