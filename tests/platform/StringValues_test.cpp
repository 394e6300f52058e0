/*
 * Checks the lenient text readers of StringValues against one table, in which each row gives the
 * int, 64-bit, double and bool result expected for a single string. A second test checks that a
 * double far out of range becomes infinity, or zero for a tiny one.
 */
#include "platform/StringValues.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

TEST(StringValues, leadingNumbersAreReadLeniently)
{
    // Per the rows, leading blanks and a sign are accepted, parsing stops at the first character
    // that does not fit, and overflow clamps to each type's limits. So 9223372036854775808, one
    // past qint64's maximum, reads as INT_MAX and qint64 max.
    const struct
    {
        const char *text;
        int intValue;
        qint64 longValue;
        double doubleValue;
        bool boolValue;
    } cases[] = {
        { "", 0, 0, 0.0, false },
        { "YES", 0, 0, 0.0, true },
        { "yes", 0, 0, 0.0, true },
        { "true", 0, 0, 0.0, true },
        { "NO", 0, 0, 0.0, false },
        { "0", 0, 0, 0.0, false },
        { "1", 1, 1, 1.0, true },
        { "  12abc", 12, 12, 12.0, true },
        { "-3", -3, -3, -3.0, true },
        { "+007", 7, 7, 7.0, true },
        { "2.75", 2, 2, 2.75, true },
        { "1e3", 1, 1, 1000.0, true },
        { "1e", 1, 1, 1.0, true },
        { ".5", 0, 0, 0.5, false },
        { "abc", 0, 0, 0.0, false },
        { "9223372036854775808", std::numeric_limits<int>::max(),
          std::numeric_limits<qint64>::max(), 9223372036854775808.0, true },
        { "-9223372036854775808", std::numeric_limits<int>::min(),
          std::numeric_limits<qint64>::min(), -9223372036854775808.0, true },
    };
    // Streaming c.text after each expectation names the failing row in the test output.
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(StringValues::intValue(text), c.intValue) << c.text;
        EXPECT_EQ(StringValues::longLongValue(text), c.longValue) << c.text;
        EXPECT_DOUBLE_EQ(StringValues::doubleValue(text), c.doubleValue) << c.text;
        EXPECT_EQ(StringValues::boolValue(text), c.boolValue) << c.text;
    }
}

TEST(StringValues, hugeExponentsSaturate)
{
    EXPECT_TRUE(std::isinf(StringValues::doubleValue(u"1e999")));
    EXPECT_EQ(StringValues::doubleValue(u"1e-999"), 0.0);
}
