#include "support/crypto/CryptoHashing.h"
#include "support/crypto/UUID.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tavik;

TEST(CryptoHashing, digestsMatchKnownAnswers)
{
    const struct
    {
        QString text;
        const char *md5;
        const char *sha1;
    } cases[] = {
        { QString(), "d41d8cd98f00b204e9800998ecf8427e",
          "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { QStringLiteral("abc"), "900150983cd24fb0d6963f7d28e17f72",
          "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { QStringLiteral("The quick brown fox jumps over the lazy dog"),
          "9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(md5HexHash(c.text), QLatin1String(c.md5));
        EXPECT_EQ(sha1HexHash(c.text), QLatin1String(c.sha1));
        EXPECT_EQ(md5Hash(c.text), QByteArray::fromHex(c.md5));
        EXPECT_EQ(sha1Hash(c.text), QByteArray::fromHex(c.sha1));
    }
}

TEST(CryptoHashing, stringsAreHashedAsUtf8)
{
    const QString text = QStringLiteral("na\u00efve \u20ac");
    EXPECT_EQ(md5HexHash(text), md5HexHash(text.toUtf8()));
    EXPECT_EQ(sha1Hash(text), sha1Hash(text.toUtf8()));
    EXPECT_NE(md5HexHash(text), md5HexHash(text.toLatin1()));
}

TEST(CryptoHashing, fileNameHashIsUpperCaseMd5)
{
    EXPECT_EQ(generateHashForString(QStringLiteral("abc")),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    const QString email = QStringLiteral("reader@example.com");
    EXPECT_EQ(generateHashForString(email), md5HexHash(email).toUpper());
    EXPECT_EQ(generateHashForString(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(UUID, newStringsAreUpperCaseAndDistinct)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString first = stringWithNewUUID();
    const QString second = stringWithNewUUID();
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}
