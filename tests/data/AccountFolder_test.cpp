/*
 * Checks AccountFolder::accountHash case by case against a table of hash, mail, expected kind and
 * expected folder.
 */
#include "data/archives/AccountFolder.h"
#include "support/crypto/CryptoHashing.h"

#include <gtest/gtest.h>

using namespace tavik;

TEST(AccountFolder, onlyThirtyTwoHexDigitsNameAFolder)
{
    using Kind = AccountFolder::Decision::Kind;
    const QString mail = QStringLiteral("reader@example.com");
    const QString mailHash = generateHashForString(mail);
    const QString upper = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QString lower = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The table's rules: no hash uses the shared folder, and exactly 32 hex digits of either case
    // are kept as given. Any other hash falls back to the mail's own hash when a mail is given and
    // is refused otherwise. The refused hashes include 31 or 33 digits, a slash, and a non-ASCII
    // digit that is not hex.
    const struct
    {
        QString hash;
        QString googleID;
        Kind kind;
        QString folder;
    } cases[] = {
        { QString(), QString(), Kind::SharedFolder, QString() },
        { QString(), mail, Kind::SharedFolder, QString() },
        { upper, QString(), Kind::AccountHash, upper },
        { lower, mail, Kind::AccountHash, lower },
        { QStringLiteral("../x"), mail, Kind::AccountHash, mailHash },
        { QStringLiteral("../x"), QString(), Kind::Refused, QString() },
        { upper.left(31), QString(), Kind::Refused, QString() },
        { upper + QLatin1Char('0'), QString(), Kind::Refused, QString() },
        { upper.left(31) + QLatin1Char('/'), QString(), Kind::Refused, QString() },
        { upper.left(31) + QChar(0x0660), QString(), Kind::Refused,
          QString() }, // Arabic-Indic zero
        { QStringLiteral("/"), QString(), Kind::Refused, QString() },
    };
    for (const auto &c : cases) {
        // Names the row that fails.
        SCOPED_TRACE(c.hash.toStdString() + " / " + c.googleID.toStdString());
        const auto decision = AccountFolder::accountHash(c.hash, c.googleID);
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.hash, c.folder);
    }
}
