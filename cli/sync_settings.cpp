/*
 * Reads the three sync keys through a lookup and turns their text into settings. Each key stands
 * on its own: a missing key or a refused value leaves its field as the caller passed it in, and
 * the keys after it are still read. Intervals end up in seconds, whichever unit they were written
 * in.
 */
#include "cli/sync_settings.h"

#include <cstdlib>

namespace {

// The longest Bluetooth interval taken: a day.
constexpr long MAX_INTERVAL_S = 24L * 60 * 60;

// "off" 0, "5" five minutes, "90s" ninety seconds; none for anything else.
std::optional<int> intervalSeconds(const std::string& text)
{
    if (text == "off" || text == "0")
        return 0;
    std::string digits = text;
    long unit = 60;
    if (!digits.empty() && digits.back() == 's') {
        digits.pop_back();
        unit = 1;
    }
    // A bare "s", signs and spaces end here. Six digits at most keep the product below within a
    // 32-bit long: 999999 * 60 is 59999940.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long seconds = std::strtol(digits.c_str(), nullptr, 10) * unit;
    // "1440" gives 86400 and just passes, "1441" does not; "0s" gives 0 and is refused.
    if (seconds < 1 || seconds > MAX_INTERVAL_S)
        return std::nullopt;
    return static_cast<int>(seconds);
}

} // namespace

bool readSyncSettings(const SettingLookup& lookup, SyncSettings* settings, std::string* problem)
{
    bool good = true;
    auto refuse = [&](const std::string& key, const std::string& value, const char* takes) {
        // Written before good turns false, so a second refusal leaves the first message standing.
        if (good)
            *problem = key + " takes " + takes + ", not \"" + value + "\"";
        good = false;
    };
    if (std::optional<std::string> erase = lookup("sync-erase")) {
        if (*erase == "after" || *erase == "never")
            settings->eraseAfter = *erase == "after";
        else
            refuse("sync-erase", *erase, "never or after");
    }
    if (std::optional<std::string> files = lookup("sync-files")) {
        if (*files == "per-track" || *files == "one")
            settings->perTrack = *files == "per-track";
        else
            refuse("sync-files", *files, "per-track or one");
    }
    if (std::optional<std::string> bluetooth = lookup("sync-bluetooth")) {
        if (std::optional<int> seconds = intervalSeconds(*bluetooth))
            settings->bluetoothIntervalS = *seconds;
        else
            refuse("sync-bluetooth", *bluetooth, "off, a number of minutes or of seconds (90s)");
    }
    return good;
}
