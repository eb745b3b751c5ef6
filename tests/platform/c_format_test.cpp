/*
 * Checks that formatted text keeps a decimal point and comma-grouped thousands even while the
 * process runs under a German locale. The fixture switches the process-wide locale before a test
 * and back to "C" after it, so later tests are not affected. Where that locale is not installed
 * its tests are skipped. The plain CFormat tests need no switch and cover grouping, truncation,
 * long results and plural nouns.
 */
#include "platform/c_format.h"

#include <clocale>
#include <cstring>
#include <gtest/gtest.h>

namespace {

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
        // Plain snprintf follows the locale, so 1.5 must print as 1,5 here; otherwise the tests
        // would pass without proving anything.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale should really use a decimal comma";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocale, FormattingKeepsTheDecimalPoint)
{
    EXPECT_EQ(formatC("%.7f", 489388800 / 1e7), "48.9388800");
    EXPECT_EQ(formatC("%.1f m", 353.1), "353.1 m");

    char buffer[32];
    EXPECT_EQ(snprintfC(buffer, sizeof buffer, "HDOP %.1f", 2.0), 8);
    EXPECT_STREQ(buffer, "HDOP 2.0");

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    fprintfC(file, "<trkpt lat=\"%.7f\">", -0.0000001);
    std::rewind(file);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "<trkpt lat=\"-0.0000001\">");
    std::fclose(file);
}

TEST_F(GermanLocale, GroupedCountsUseCommasWhateverTheLocale)
{
    EXPECT_EQ(groupedCount(1234), "1,234");
}

TEST(CFormat, GroupedCountsPutACommaBetweenEachThreeDigits)
{
    const std::pair<long long, const char*> cases[] = {
        { 0, "0" }, { 999, "999" }, { 1000, "1,000" }, { 1234, "1,234" }, { 131072, "131,072" },
        { 1234567, "1,234,567" }, { -1234, "-1,234" },
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(groupedCount(count), text);
}

TEST(CFormat, BoundedFormattingCutsAndTerminates)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The result is the untruncated length, 10, while the 8 bytes hold 7 characters and the
    // terminator. The x fill would expose a missing terminator.
    EXPECT_EQ(snprintfC(buffer, sizeof buffer, "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "0123456");
}

TEST(CFormat, LongTextsAreFormattedWhole)
{
    std::string longText(1000, 'a');
    EXPECT_EQ(formatC("[%s]", longText.c_str()), "[" + longText + "]");
}

} // namespace

TEST(CFormat, ACountTakesItsNounInTheSingularForOneOnly)
{
    // Exactly 1 takes the singular, so -1 is plural, and 1234 stays ungrouped.
    const struct {
        long long count;
        const char* text;
    } cases[] = { { 0, "0 points" }, { 1, "1 point" }, { 2, "2 points" }, { -1, "-1 points" }, { 1234, "1234 points" } };
    for (const auto& c : cases)
        EXPECT_EQ(pluralCount(c.count, "point", "points"), c.text) << c.count;
}
