#include "support/JSON/SBJson.h"
#include "tests/common/CapturingLogger.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

// The convenience calls return an empty value on failure; the warning is the
// only trace of why, so it must carry the parser's or writer's own words.
TEST(JSONLogging, failedConversionsWarnWithTheErrorTrace)
{
    test::LogCapture capture;
    EXPECT_FALSE(JSONValue(QStringLiteral("[1,]")).isValid());
    EXPECT_TRUE(
        JSONRepresentation(QVariantList { std::numeric_limits<double>::quiet_NaN() }).isNull());

    const QStringList warnings = capture.texts(LOG_FLAG_WARN);
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("-JSONValue failed. Error trace is: (")));
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Trailing comma disallowed in array")));
    EXPECT_TRUE(
        warnings[1].startsWith(QStringLiteral("-JSONRepresentation failed. Error trace is: (")));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("NaN is not a valid number in JSON")));
}

TEST(JSONLogging, successIsSilent)
{
    test::LogCapture capture;
    EXPECT_TRUE(JSONValue(QByteArray("{\"a\":[1,2.5,null]}")).isValid());
    EXPECT_FALSE(JSONRepresentation(QVariantMap { { QStringLiteral("a"), 1 } }).isNull());
    EXPECT_TRUE(capture.texts().isEmpty());
}
