/*
 * Checks the conversions between byte strings and UTF-16: widening maps each byte to one unit,
 * while the UTF-8 pair decodes sequences and substitutes broken input instead of failing.
 */
#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace {

TEST(WideText, NarrowBytesWidenOneToOne)
{
    EXPECT_EQ(widen("$GPRMC,1"), u"$GPRMC,1");
    // The explicit length 3 keeps the final zero byte, where a plain literal would end.
    EXPECT_EQ(widen(std::string("\xB0\xFF\x00", 3)), std::u16string(u"\u00B0\u00FF\0", 3));
}

TEST(WideText, Utf8RoundTrip)
{
    const std::u16string texts[] = { u"", u"-- \u00B0", u"Achtung", u"\u20AC \U0001F600" };
    for (const std::u16string& text : texts)
        EXPECT_EQ(fromUtf8(toUtf8(text)), text);
    EXPECT_EQ(toUtf8(u"108.5 \u00B0"), "108.5 \xC2\xB0");
}

TEST(WideText, BrokenInputBecomesReplacementCharacters)
{
    EXPECT_EQ(fromUtf8("a\xC2"), u"a\uFFFD");
    EXPECT_EQ(fromUtf8("\xFF" "b"), u"\uFFFD" u"b");
    EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
