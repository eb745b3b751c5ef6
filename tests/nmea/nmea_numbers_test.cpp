/*
 * Compares nmeaRealValue with the C library's conversion, first on chosen texts and then on random
 * ones, and checks the narrowing to float separately. Both comparisons go through
 * expectSameDouble, which looks at the bits; forms that are meant to differ from atof have their
 * own test.
 */
#include "nmea/nmea_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>

namespace {

// The reference: atof in the "C" locale.
double referenceValue(const std::string& text)
{
    // Made once and kept for the whole run. Passing the locale in leaves the process locale alone.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, c);
}

// Same bits: tells -0.0 from 0.0, and NaN compares with itself.
void expectSameDouble(const std::string& text)
{
    EXPECT_EQ(std::bit_cast<std::uint64_t>(nmeaRealValue(text.c_str())),
        std::bit_cast<std::uint64_t>(referenceValue(text)))
        << '"' << text << "\" gives " << nmeaRealValue(text.c_str()) << ", atof " << referenceValue(text);
}

TEST(NmeaRealValue, MatchesAtofBitForBit)
{
    // Besides plain fields these cover rounding, overflow, signs and trailing text.
    // 9007199254740993 is 2^53 + 1, which no double holds, so it must round to the even neighbour
    // ending in 992.
    const char* cases[] = {
        "4856.3328", "56.3328", "46.8259", "35.75", "108.51", "2.0", "3.2", "2.5", "353.1", "47.5",
        "0", "0.0", "-0.0", "-0", "+7", "-12.5", ".5", "-.5", "5.", "007.100", "0.000000000000000000001",
        "0.1", "0.2", "0.3", "123456789012345", "1234567890123456", "12345678901234567890",
        "999999999999999.9", "0.1234567890123456789", "9007199254740993", "1.7976931348623157e308",
        "", ".", "-", "+", "+-5", "abc", "1e5", "1E-3", "2e", "1e400", "-1e400", "1e-400", "12x5",
        " 12.5", "\t-3", "12.5abc", "12.5.6", "1,5", "--1", "4856.3328*57", "0.1e1x",
        "00000000000000000000000000000001.5", "1.00000000000000000000000000000",
    };
    for (const char* text : cases)
        expectSameDouble(text);
}

TEST(NmeaRealValue, NonDecimalFormsOfAtofReadAsZero)
{
    // Infinity, NaN and hex have no leading decimal digits (hex: only its "0").
    for (const char* text : { "inf", "-Infinity", "nan", " NAN(123)", "-nan", "0x1A", "0X1p4", "-0x10", "x1" }) {
        // atof reads "0x1A" as 26, so the reference is no use here. Comparing with == also accepts
        // -0.0.
        double value = nmeaRealValue(text);
        EXPECT_EQ(value, 0.0) << text;
    }
}

TEST(NmeaRealValue, RandomDecimalsMatchAtof)
{
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937_64 random(5632);
    // 40 of the 46 characters are digits, so long numbers are common and signs, points and
    // exponents still turn up in odd places.
    const char alphabet[] = "0123456789012345678901234567890123456789.-+eE ";
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        std::size_t length = random() % 24;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % (sizeof alphabet - 1)];
        expectSameDouble(text);
        if (HasFailure())
            return;
    }
}

TEST(NmeaFloatValue, ConvertsWithoutUndefinedBehaviour)
{
    EXPECT_EQ(nmeaFloatValue(2.5), 2.5f);
    EXPECT_EQ(nmeaFloatValue(3.2), 3.2f);
    EXPECT_EQ(nmeaFloatValue(FLT_MAX), FLT_MAX);
    // Beyond the float range a plain cast is undefined, so the result must be infinity with the
    // sign kept.
    EXPECT_EQ(nmeaFloatValue(1e300), HUGE_VALF);
    EXPECT_EQ(nmeaFloatValue(-1e300), -HUGE_VALF);
    EXPECT_EQ(nmeaFloatValue(1e-300), 0.0f);
}

} // namespace
