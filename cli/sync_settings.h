#pragma once
// What hovi.conf says to `hovi sync`:
//   sync-erase = never | after       erase the logger after a whole download (default never)
//   sync-files = per-track | one     one GPX file per track (default) or one for the download
//   sync-bluetooth = off | N | Ns    try the Bluetooth loggers of the COM links every N
//                                    minutes (N s: seconds); default off

#include <functional>
#include <optional>
#include <string>

struct SyncSettings {
    bool eraseAfter = false;
    bool perTrack = true;
    int bluetoothIntervalS = 0;  // 0: Bluetooth loggers are not tried

    bool operator==(const SyncSettings&) const = default;
};

// The value of a key, none when the file does not set it.
using SettingLookup = std::function<std::optional<std::string>(const std::string& key)>;

// The settings the lookup gives; a value that is not understood keeps its
// default and is named in *problem (the first one only), and false comes back.
bool readSyncSettings(const SettingLookup& lookup, SyncSettings* settings, std::string* problem);
