/*
 * Pins down how textToNumber() and textToInt64() read free text: the number at the start counts,
 * what follows is ignored, and text without one gives 0.
 */
#include "core/TextNumber.h"

#include <gtest/gtest.h>
#include <limits>

TEST(TextNumber, ReadsTheNumberAtTheStartOfTheText)
{
    // The whole number is cut towards zero: -3.7 gives -3, not -4. An exponent is not read, so
    // "1e5" gives 1.
    struct Case {
        const char* text;
        double number;
        qint64 whole;
    } const cases[] = {
        {"12.9", 12.9, 12},
        {"-3.7", -3.7, -3},
        {"0104", 104, 104},
        {"42abc", 42, 42},
        {"+7", 7, 7},
        {".5", 0.5, 0},
        {"", 0, 0},
        {"--", 0, 0},
        {"??.??", 0, 0},
        {"missing", 0, 0},
        {"Loading", 0, 0},
        {"-", 0, 0},
        {"1e5", 1, 1},
        {"  8", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(textToNumber(QString::fromUtf8(c.text)), c.number);
        EXPECT_EQ(textToInt64(QString::fromUtf8(c.text)), c.whole);
    }
}

TEST(TextNumber, SaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(textToInt64("99999999999999999999999"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(textToInt64("-99999999999999999999999"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(textToInt64("9223372036854775807"), std::numeric_limits<qint64>::max());
    // This is two above the smallest qint64; a detour through double would round it to that
    // smallest value.
    EXPECT_EQ(textToInt64("-9223372036854775806"), -9223372036854775807LL + 1);
}
