#pragma once
// The texts of the live view's display fields.

#include "nmea/fix_record.h"

#include <string>

// The display text of control for the record's values, as the live view shows it.
std::u16string fixDisplayText(int controlId, const FixRecord& record);
