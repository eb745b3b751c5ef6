// A UTC moment as text and back.

#include "platform/utc_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UtcText, MomentsBothWays)
{
    EXPECT_EQ(utcMomentText(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utcMomentText(1765353600), "2025-12-10T08:00:00Z");
    std::int64_t seconds = 0;
    ASSERT_TRUE(readUtcMoment("2025-12-10T08:00:00Z", &seconds));
    EXPECT_EQ(seconds, 1765353600);
    ASSERT_TRUE(readUtcMoment("2024-02-29T23:59:59Z", &seconds));
    EXPECT_EQ(utcMomentText(seconds), "2024-02-29T23:59:59Z");
}

TEST(UtcText, OnlyThatFormAndRealMomentsAreRead)
{
    const char* refused[] = {
        "2025-12-10",                 // a day, no time
        "2025-12-10T08:00:00",        // no zone
        "2025-12-10T08:00:00+01:00",  // another zone
        "2025-12-10 08:00:00Z",       // a space for the T
        "2025-12-10T08:00:00Zx",      // something after it
        "2025-02-30T08:00:00Z",       // no such day
        "2025-12-10T24:00:00Z",       // no such hour
        "+025-12-10T08:00:00Z",       // a sign in the year
        "",
    };
    for (const char* text : refused) {
        std::int64_t seconds = -7;
        EXPECT_FALSE(readUtcMoment(text, &seconds)) << text;
        EXPECT_EQ(seconds, -7) << text;
    }
}

} // namespace
