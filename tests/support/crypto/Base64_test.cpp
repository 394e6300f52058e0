#include "support/crypto/Base64.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tavik;

TEST(Base64, decodingIsLenient)
{
    const struct
    {
        const char *name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        { "plain", QStringLiteral("TWFu"), "Man" },
        { "lineBreaksAndBlanksSkipped", QStringLiteral("TW\r\nF u\n"), "Man" },
        { "otherBytesSkipped", QStringLiteral("T!W*F\tu"), "Man" },
        { "nonAsciiSkipped", QStringLiteral("TW\u00e9Fu"), "Man" },
        { "twoValuesBeforePadding", QStringLiteral("TQ=="), "M" },
        { "threeValuesBeforePadding", QStringLiteral("TWE="), "Ma" },
        { "everythingAfterPaddingIgnored", QStringLiteral("TWE=TWFu"), "Ma" },
        { "paddingAfterFullGroup", QStringLiteral("TWFu=TWFu"), "Man" },
        { "oneValueBeforePaddingGivesItsTopBits", QStringLiteral("TWFuT="), "ManL" },
        { "incompleteGroupDropped", QStringLiteral("TWFuTW"), "Man" },
        { "onlyPadding", QStringLiteral("===="), "" },
        { "empty", QString(), "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dataWithBase64EncodedString(c.text), c.bytes);
    }
}

TEST(Base64, encodingPadsAndBreaksLines)
{
    const struct
    {
        QByteArray bytes;
        unsigned lineLength;
        QString text;
    } cases[] = {
        { "", 0, "" },
        { "", 4, "" },
        { "M", 0, "TQ==" },
        { "Ma", 0, "TWE=" },
        { "Man", 0, "TWFu" },
        { "\xff\xfe\xfd", 0, "//79" },
        { "Man", 4, "TWFu\n" },
        { "ManMa", 4, "TWFu\nTWE=\n" },
        { "ManManMan", 5, "TWFuTWFu\nTWFu" },
        { "ManMan", 1, "TWFu\nTWFu\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(base64EncodingWithLineLength(c.bytes, c.lineLength), c.text);
    }
}

TEST(Base64, longInputIsSplitIntoLinesOfTheRoundedUpLength)
{
    QByteArray data(3000, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + 17);

    const QStringList queueLines = base64EncodingWithLineLength(data, 2048).split('\n');
    ASSERT_EQ(queueLines.size(), 2);
    EXPECT_EQ(queueLines[0].size(), 2048);
    EXPECT_EQ(queueLines[1].size(), 1952);

    QStringList shortLines = base64EncodingWithLineLength(data, 80).split('\n');
    EXPECT_EQ(shortLines.takeLast(), QString()); // 4,000 characters end a line
    EXPECT_EQ(shortLines.size(), 50);
    for (const QString &line : shortLines)
        EXPECT_EQ(line.size(), 80);

    EXPECT_EQ(base64EncodingWithLineLength(data, 75).split('\n').first().size(), 76);

    const QString oneLine = base64EncodingWithLineLength(data, 0);
    EXPECT_EQ(oneLine.size(), 4000);
    EXPECT_FALSE(oneLine.contains('\n'));

    for (unsigned lineLength : { 0u, 80u, 2048u })
        EXPECT_EQ(dataWithBase64EncodedString(base64EncodingWithLineLength(data, lineLength)),
                  data);
}
