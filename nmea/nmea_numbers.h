#pragma once
// Number conversions of the sentence parsers, independent of the process locale.

// As atof in the "C" locale, bit for bit. Plain decimals of up to 15
// significant digits (every field the logger sends) take a fast exact path;
// anything else goes to strtod_l.
double nmeaRealValue(const char* text);

// The double as a float; values beyond the float range become infinities
// (a plain conversion of those is undefined).
float nmeaFloatValue(double value);
