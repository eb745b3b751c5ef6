/*
 * Checks number parsing that reads as far as the text makes sense and gives 0 when there is no
 * number at all. Each integer text is read both as decimal and as hex, and real numbers are read
 * under a locale with a decimal comma too.
 */
#include "platform/c_numbers.h"

#include <climits>
#include <clocale>
#include <gtest/gtest.h>

namespace {

struct IntCase {
    const char* what;
    const char* text;
    int decimal;
    int hex;
};

// Where the two readings differ, the first character that is no digit in the base ends the number:
// "0x1F" is 0 in decimal, since reading stops at the x. Values out of range end at INT_MAX or
// INT_MIN instead of wrapping.
const IntCase kIntCases[] = {
    { "empty", "", 0, 0 },
    { "plain", "123", 123, 0x123 },
    { "leading blanks and tab", " \t42", 42, 0x42 },
    { "plus sign", "+7", 7, 7 },
    { "minus sign", "-1", -1, -1 },
    { "stops at other character", "12ab", 12, 0x12ab },
    { "no digits", "xyz", 0, 0 },
    { "sign without digits", "-", 0, 0 },
    { "two signs", "--5", 0, 0 },
    { "hex prefix", "0x1F", 0, 0x1F },
    { "hex prefix upper", "0XfF", 0, 0xFF },
    { "hex prefix without digit", "0xg", 0, 0 },
    { "lower-case hex", "abcdef", 0, 0xABCDEF },
    { "largest int", "2147483647", INT_MAX, INT_MAX },
    { "beyond 32 bits saturates", "99999999999999999999", INT_MAX, INT_MAX },
    { "smallest int", "-2147483648", INT_MIN, INT_MIN },
    { "below INT_MIN saturates", "-99999999999999999999", INT_MIN, INT_MIN },
    { "hex beyond 32 bits", "FFFFFFFFFF", 0, INT_MAX },
};

TEST(CNumbers, IntegerPrefixesAsTheCLibraryReadsThem)
{
    for (const IntCase& c : kIntCases) {
        EXPECT_EQ(decimalPrefixValue(c.text), c.decimal) << c.what;
        EXPECT_EQ(hexPrefixValue(c.text), c.hex) << c.what;
    }
}

TEST(CNumbers, DecimalPrefixOfAFewCharactersOnly)
{
    EXPECT_EQ(decimalPrefixValueN("112911.000", 2), 11);
    EXPECT_EQ(decimalPrefixValueN("4856.3328", 2), 48);
    // A leading zero does not mean octal: "011" is 11, not 9.
    EXPECT_EQ(decimalPrefixValueN("01146.8259", 3), 11);
    EXPECT_EQ(decimalPrefixValueN("9", 2), 9);
    EXPECT_EQ(decimalPrefixValueN("12345", 0), 0);
}

TEST(CNumbers, RealPrefixIgnoresTheProcessLocale)
{
    EXPECT_DOUBLE_EQ(realPrefixValue("353.1"), 353.1);
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // A reader that followed this locale would stop at the point and return 353.
    EXPECT_DOUBLE_EQ(realPrefixValue("353.1"), 353.1);
    EXPECT_DOUBLE_EQ(realPrefixValue("56.3328,N"), 56.3328);
    EXPECT_DOUBLE_EQ(realPrefixValue(""), 0.0);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

} // namespace
