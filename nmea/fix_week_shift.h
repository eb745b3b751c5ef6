#pragma once
// Dates of a receiver past the end of its GPS week window come out whole
// weeks early while the time of day is right: these move a received date by
// whole weeks for showing, and read the receiver's clock from a fix.

#include "nmea/fix_record.h"
#include "nmea/sentences.h"

#include <cstdint>

// The UTC seconds since 1970 of the record's date and time when the sentence
// parsed last (an RMC) delivered both and they make a real date and time; else false.
bool fixRecordUtcSeconds(const FixRecord& record, std::int64_t* seconds);

// Moves the record's year, month and day by weeks (the time of day stays).
// False, record untouched, when they are not a real calendar date.
bool shiftFixDate(FixRecord* record, int weeks);
// The same for a date alone.
bool shiftFixDate(FixDate* date, int weeks);

// An RMC date field "ddmmyy" (at least six characters, as the parser takes
// it) moved by weeks, into out as "ddmmyy" with its terminator. The two-digit
// year counts from 2000, as the parser reads it. False when the field does
// not hold six digits of a real date.
// Sample: "050807" + 1024 weeks -> "210327".
bool shiftRmcDateField(const char* field, int weeks, char (&out)[7]);
