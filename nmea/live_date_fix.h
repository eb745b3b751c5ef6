#pragma once
// The date correction of the live view: settled by the first RMC that carries
// the receiver's clock, then applied to every fix shown. The raw sentences
// (and their text log) stay as the receiver sent them.

#include "nmea/fix_record.h"
#include "nmea/fix_values.h"
#include "output/week_rollover.h"

#include <cstdint>

struct LiveDateFix {
    WeekFixPolicy policy;
    bool settled;  // the shift is known (at once for off and a fixed number of weeks)
    int weeks;     // weeks added to every date shown
};

LiveDateFix makeLiveDateFix(WeekFixMode mode);

// The record as it is to be shown. While not settled, a record whose last
// sentence carried the device's clock settles the shift against hostNow
// (UTC seconds).
FixRecord correctedFix(LiveDateFix* fix, const FixRecord& record, std::int64_t hostNow);

// The values as they are to be shown: their date moved as correctedFix moves
// the record's, which settles the shift as there.
FixValues correctedFixValues(LiveDateFix* fix, const FixRecord& record, FixValues values, std::int64_t hostNow);
