#pragma once
// Number conversions of the sentence parsers, independent of the process locale.

// As atof in the "C" locale, bit for bit, for decimal numbers (white space,
// sign, digits, fraction, exponent); 0 for text without leading digits. The
// "inf", "nan" and hex forms of atof read as 0 too: no device sends them, and
// a NaN would make the record unequal even to itself.
double nmeaRealValue(const char* text);

// The double as a float; values beyond the float range become infinities
// (a plain conversion of those is undefined).
float nmeaFloatValue(double value);
