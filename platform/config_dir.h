#pragma once
// hovi's folder for the user's configuration.

#include <string>

// $XDG_CONFIG_HOME/hovi when that is an absolute path, else ~/.config/hovi
// (the account's home folder when HOME is not set).
std::string hoviConfigDir();
