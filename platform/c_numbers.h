#pragma once
// The C library's number conversions as the logger's texts need them:
// independent of the process locale and free of undefined behaviour on
// any input (atoi overflows are undefined; these saturate instead).

// White space as isspace finds it in the "C" locale.
bool isCSpace(char c);

// As atoi: leading white space, one sign, then decimal digits up to the first
// other character; 0 without digits. Saturates at INT_MIN and INT_MAX.
int decimalPrefixValue(const char* text);
// As atoi over at most the first maxLength characters of text.
int decimalPrefixValueN(const char* text, int maxLength);
// As atof in the "C" locale: the decimal point is always '.'.
double realPrefixValue(const char* text);
// As strtol with base 16: white space, one sign, an optional 0x or 0X, then hex
// digits of either case; 0 without digits. Saturates at INT_MIN and INT_MAX.
int hexPrefixValue(const char* text);
