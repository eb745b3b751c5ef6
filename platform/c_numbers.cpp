/*
 * Reads a number from the start of a text and ignores whatever follows it. The integer conversions
 * share prefixValue, differing in base and length limit, where a negative limit means that only
 * the zero byte ends the text. realPrefixValue hands its text to strtod_l with a "C" locale made
 * on first use.
 */
#include "platform/c_numbers.h"

#include <climits>
#include <cstdlib>
#include <locale.h>

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates digits of the given base into a saturating magnitude.
int prefixValue(const char* text, int maxLength, int base)
{
    int i = 0;
    auto more = [&] { return (maxLength < 0 || i < maxLength) && text[i] != '\0'; };
    while (more() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (more() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // strtol takes "0x" only when a hex digit follows it.
    auto within = [&](int at) { return maxLength < 0 || at < maxLength; };
    // The tests run left to right, so text[i + 2] is read only after an x and never past the zero
    // byte. In "0xg" the 0 alone is the number.
    if (base == 16 && more() && text[i] == '0' && within(i + 2) && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && hexDigitValue(text[i + 2]) >= 0)
        i += 2;
    long long magnitude = 0;
    // INT_MIN's magnitude is one more than INT_MAX, so the limit depends on the sign.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; more(); ++i) {
        int digit = base == 16 ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (digit < 0)
            break;
        magnitude = magnitude * base + digit;
        // Clamping after each digit keeps magnitude at 2^31 or less, so the next multiplication
        // cannot overflow long long; further digits leave it at the limit.
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace

int decimalPrefixValue(const char* text) { return prefixValue(text, -1, 10); }

int decimalPrefixValueN(const char* text, int maxLength) { return prefixValue(text, maxLength, 10); }

int hexPrefixValue(const char* text) { return prefixValue(text, -1, 16); }

double realPrefixValue(const char* text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, c);
}
