#include "nmea/nmea_numbers.h"

#include "platform/c_numbers.h"

#include <cfloat>
#include <cstdint>
#include <limits>

namespace {

// Every power of ten up to 1e22 is a double exactly.
constexpr double POWERS_OF_TEN[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};
constexpr int MAX_FAST_FRACTION_DIGITS = 22;
// Below 2^53, so the digits form a double exactly.
constexpr int MAX_FAST_SIGNIFICANT_DIGITS = 15;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

double nmeaRealValue(const char* text)
{
    // Plain decimals of up to 15 significant digits (every field the logger
    // sends) are an exact integer divided by an exact power of ten: rounded
    // once, to nearest, as a correctly rounding strtod does. Longer digit
    // strings and exponents go to strtod_l, which then sees a number that
    // begins with digits and so can only give a finite value or an infinity.
    const char* at = text;
    while (isCSpace(*at))
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') {
        negative = *at == '-';
        ++at;
    }
    std::uint64_t mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    auto take = [&](char c) {
        anyDigit = true;
        if (mantissa == 0 && c == '0')
            return true;
        if (++significant > MAX_FAST_SIGNIFICANT_DIGITS)
            return false;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        return true;
    };
    for (; isDigit(*at); ++at)
        if (!take(*at))
            return realPrefixValue(text);
    if (*at == '.') {
        for (++at; isDigit(*at); ++at) {
            if (!take(*at) || ++fractionDigits > MAX_FAST_FRACTION_DIGITS)
                return realPrefixValue(text);
        }
    }
    if (!anyDigit)
        return 0.0;
    if (*at == 'e' || *at == 'E')
        return realPrefixValue(text);
    double value = static_cast<double>(mantissa) / POWERS_OF_TEN[fractionDigits];
    return negative ? -value : value;
}

float nmeaFloatValue(double value)
{
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
