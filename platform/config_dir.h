#pragma once
// hovi's folders for the user's configuration and data.

#include <string>

// $XDG_CONFIG_HOME/hovi when that is an absolute path, else ~/.config/hovi
// (the account's home folder when HOME is not set).
std::string hoviConfigDir();

// $XDG_DATA_HOME/hovi when that is an absolute path, else ~/.local/share/hovi
// (the account's home folder when HOME is not set).
std::string hoviDataDir();

// $XDG_CACHE_HOME/hovi when that is an absolute path, else ~/.cache/hovi:
// what hovi keeps only to save fetching it again (map tiles).
std::string hoviCacheDir();
