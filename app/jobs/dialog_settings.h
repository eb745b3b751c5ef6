#pragma once
// What hovi.conf changes in the dialog's jobs. The dialog keeps the logger's
// own dates unless the file turns a correction on.

#include "platform/week_fix_mode.h"

// The week-fix of the settings file, read at each job's start; off when the
// file or the key is missing.
WeekFixMode dialogWeekFix();
