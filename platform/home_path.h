#pragma once
// The user's home folder and paths written with a leading "~".

#include <string>

// $HOME when set, else the account's home folder; empty when neither is known.
std::string homeFolder();

// "~" alone or a leading "~/" stands for the home folder:
//   "~/GPS" -> "/home/ute/GPS";  "~ute/GPS", "/tmp/~" -> unchanged.
// Unchanged as well when no home folder is known.
std::string expandHome(const std::string& path);

// The reverse for showing a path: "/home/ute/GPS" -> "~/GPS", "/home/ute" ->
// "~"; a path outside the home folder ("/home/uta") is returned as it is.
std::string homeShortened(const std::string& path);
