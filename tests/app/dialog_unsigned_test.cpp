/*
 * Runs a table of COM box texts through parseDialogUnsigned: blanks around the digits pass, while
 * signs, letters, inner blanks and anything above 4294967295 fail.
 */
#include "app/dialog/dialog_services.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char16_t* text;
    bool converted;
    unsigned value;
};

TEST(DialogUnsigned, TheComBoxAsAnUnsignedNumber)
{
    const Case cases[] = {
        { u"6", true, 6 },
        { u"0", true, 0 },
        { u" 12 ", true, 12 },
        { u"4000000000", true, 4000000000u },
        { u"4294967295", true, 4294967295u },
        { u"4294967296", false, 0 },
        { u"", false, 0 },
        { u"   ", false, 0 },
        { u"abc", false, 0 },
        { u"-1", false, 0 },
        { u"+6", false, 0 },
        { u"6a", false, 0 },
        { u"1 2", false, 0 },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
        // fails.
        bool converted = !c.converted;
        unsigned value = parseDialogUnsigned(c.text, &converted);
        std::u16string text = c.text;
        EXPECT_EQ(converted, c.converted) << std::string(text.begin(), text.end());
        if (c.converted) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
