#pragma once
// How dates of a receiver past the end of its GPS week window are corrected:
// the choice as the command line and the settings file spell it.

#include <string>

enum WeekFixKind {
    WEEK_FIX_AUTO,   // find rollovers from the log and the device's clock
    WEEK_FIX_OFF,    // write the dates as the device has them
    WEEK_FIX_WEEKS,  // add a fixed number of weeks to every date
};

// The most weeks a fixed correction adds: ten windows of 1024 weeks, about 196 years.
constexpr int WEEK_FIX_MAX_WEEKS = 10240;

struct WeekFixMode {
    WeekFixKind kind = WEEK_FIX_AUTO;
    int weeks = 0;  // WEEK_FIX_WEEKS: 0..WEEK_FIX_MAX_WEEKS

    bool operator==(const WeekFixMode&) const = default;
};

// "auto", "off" or a whole number of weeks ("1024"), without blanks or sign.
// False for anything else, mode untouched.
bool parseWeekFixMode(const char* text, WeekFixMode* mode);
// The check the settings file's week-fix values are read with: empty when
// parseWeekFixMode takes text, else what is wrong with it
// ("week-fix must be auto, off or ... not \"on\"").
std::string weekFixSettingProblem(const std::string& text);
// The text parseWeekFixMode reads back: "auto", "off" or the number of weeks.
std::string weekFixModeText(const WeekFixMode& mode);
