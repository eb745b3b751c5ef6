/*
 * Swaps TZ for the whole process; tzset makes the C library notice each change.
 */
#include "tests/support/time_zone_scope.h"

#include <cstdlib>
#include <ctime>

TimeZoneScope::TimeZoneScope(const char* zone)
{
    if (const char* old = std::getenv("TZ")) {
        had_ = true;
        // Copied, since setenv may invalidate getenv's pointer.
        old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
}

TimeZoneScope::~TimeZoneScope()
{
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
