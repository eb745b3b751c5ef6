/*
 * Translates the week-fix choice between its text and its kind and week count; the settings check
 * runs the same parser, so both accept exactly the same spellings.
 */
#include "output/week_fix_mode.h"

#include "platform/c_format.h"

#include <cstring>

bool parseWeekFixMode(const char* text, WeekFixMode* mode)
{
    if (std::strcmp(text, "auto") == 0) {
        *mode = WeekFixMode { WEEK_FIX_AUTO, 0 };
        return true;
    }
    if (std::strcmp(text, "off") == 0) {
        *mode = WeekFixMode { WEEK_FIX_OFF, 0 };
        return true;
    }
    // Without this test an empty text would skip the loop and pass as 0 weeks.
    if (*text == '\0')
        return false;
    int weeks = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        weeks = weeks * 10 + (*c - '0');
        // Tested after each digit, so weeks never exceeds 102409 and a long digit string cannot
        // overflow int.
        if (weeks > WEEK_FIX_MAX_WEEKS)
            return false;
    }
    *mode = WeekFixMode { WEEK_FIX_WEEKS, weeks };
    return true;
}

std::string weekFixSettingProblem(const std::string& text)
{
    WeekFixMode mode;
    if (parseWeekFixMode(text.c_str(), &mode))
        return std::string();
    return "week-fix must be auto, off or a number of weeks from 0 to " + std::to_string(WEEK_FIX_MAX_WEEKS)
        + ", not \"" + text + "\"";
}

std::string weekFixModeText(const WeekFixMode& mode)
{
    switch (mode.kind) {
    case WEEK_FIX_AUTO:
        return "auto";
    case WEEK_FIX_OFF:
        return "off";
    case WEEK_FIX_WEEKS:
        break;
    }
    return formatC("%d", mode.weeks);
}
