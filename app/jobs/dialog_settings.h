#pragma once
// What hovi.conf changes in the dialog's jobs. The dialog keeps the logger's
// own dates unless the file turns a correction on, and writes its files into
// the working folder unless the file names another.

#include "output/week_fix_mode.h"

#include <string>

// The week-fix of the settings file, read at each job's start; off when the
// file or the key is missing.
WeekFixMode dialogWeekFix();

// The folder= of the settings file, "~" expanded; "" (the working folder)
// when the file or the key is missing.
std::string dialogOutputFolder();

// Whether downloads keep and use the log archive: unless archive=off.
bool dialogArchiveOn();

// waypoints=on of the settings file: marked points also as GPX waypoints.
bool dialogWaypointsOn();

// split=day of the settings file: with "1 File per Track" unticked, a file
// per local day instead of one for the whole download.
bool dialogSplitByDay();

// Saves folder as folder= into the settings file, keeping its other lines;
// false with *error saying why and what to do.
bool saveDialogOutputFolder(const std::string& folder, std::string* error);
