/*
 * Tests DataStorer's archives and its queue of failed writes against a fresh store. Archives are
 * stored and read back by key in the account folder, in the shared application folder, or nowhere
 * for a refused hash. Queued writes are read straight from the gReaderActionCache table and
 * deciphered twice, once by DataStorer and once by an independent AES decryption.
 */
#include "data/archives/AccountFolder.h"
#include "data/archives/DataStorer.h"
#include "support/crypto/AES256.h"
#include "support/crypto/Base64.h"
#include "tests/data/StoreTestFixture.h"

#include <QDateTime>
#include <QFile>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

struct QueuedRow
{
    QString url;
    QString body;
    qint64 timestamp = 0;
    int retry = -1;
    int done = -1;
};

QList<QueuedRow> queuedRows()
{
    QList<QueuedRow> rows;
    // Rows come back in insertion order, so row i matches the i-th cacheURL call.
    for (const auto &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT * FROM gReaderActionCache ORDER BY rowid")))
        rows.append({ row.stringForColumn("url"), row.stringForColumn("body"),
                      row.longForColumn("timestamp"), row.intForColumn("retry"),
                      row.intForColumn("done") });
    return rows;
}

// Deciphered independently of DataStorer, with the built-in queue key.
QString decipher(const QString &stored)
{
    const auto plain = AES256DecryptWithKey(dataWithBase64EncodedString(stored),
                                            QStringLiteral("qwmvbtlrnxepzhdkycfaoujs"));
    // The marker stands for ciphertext that the built-in key cannot open.
    return plain ? QString::fromUtf8(*plain) : QStringLiteral("<does not decipher>");
}

} // namespace

TEST_F(StoreTest, archiveIsReplacedAtomicallyAndReadBackWhole)
{
    setAccount(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QString());
    const QByteArray first("<object><string>first</string></object>");
    // 100000 bytes of binary data, NULs included, taken as the low eight bits of i * 7, to check
    // that nothing stops at a zero byte or passes through a text encoding.
    QByteArray second(100000, '\0');
    for (int i = 0; i < second.size(); ++i)
        second[i] = char(i * 7);

    DataStorer::storePersistent(first, QStringLiteral("allTags"));
    EXPECT_EQ(DataStorer::loadPersistent(QStringLiteral("allTags")), first);
    DataStorer::storePersistent(second, QStringLiteral("allTags"));
    EXPECT_EQ(DataStorer::loadPersistent(QStringLiteral("allTags")), second);

    // Nothing but the archive itself is left behind in the account folder.
    EXPECT_EQ(test::StoreTest::filesBelow(AccountFolder::path()), QStringList({ "allTags.db" }));
}

TEST_F(StoreTest, archiveOfAKeyNeverStoredIsNull)
{
    // A null QByteArray is stored as an empty archive.
    DataStorer::storePersistent(QByteArray(), QStringLiteral("allTags"));
    EXPECT_TRUE(DataStorer::loadPersistent(QStringLiteral("unreadCounts")).isNull());
    // An empty archive is there, and so not null.
    const QByteArray empty = DataStorer::loadPersistent(QStringLiteral("allTags"));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(StoreTest, withoutAnAccountArchivesLieInTheApplicationFolder)
{
    DataStorer::storePersistent("x", QStringLiteral("unreadCounts"));
    EXPECT_TRUE(QFile::exists(Paths::applicationSupport() + QStringLiteral("/unreadCounts.db")));
}

TEST_F(StoreTest, archivesOfABrokenAccountHashGoNowhereShared)
{
    // With no mail to fall back on, this hash is refused.
    setAccount(QStringLiteral("../x"), QString());
    DataStorer::storePersistent("x", QStringLiteral("unreadCounts"));
    EXPECT_TRUE(DataStorer::loadPersistent(QStringLiteral("unreadCounts")).isNull());
    // No .db file exists anywhere under the test home, not even in the shared folder.
    EXPECT_EQ(test::StoreTest::filesBelow(test::testHome()).filter(QStringLiteral(".db")),
              QStringList());
}

TEST_F(StoreTest, queuedBodyLosesItsEditTokenOnly)
{
    // Everything from the first "&T=" on is dropped and only "&T=" is kept, so
    // "a=1&T=one&b=2&T=two" becomes "a=1&T=" and loses b=2 too. A leading "T=" has no '&' before
    // it and is left alone. An empty but non-null body is queued, unlike the null body refused
    // below.
    const struct
    {
        QString body;
        QString stored;
    } cases[] = {
        { QStringLiteral("i=abc&a=user/-/state/com.google/read&T=secret-token"),
          QStringLiteral("i=abc&a=user/-/state/com.google/read&T=") },
        { QStringLiteral("i=abc&s=feed"), QStringLiteral("i=abc&s=feed") },
        { QStringLiteral("a=1&T=one&b=2&T=two"), QStringLiteral("a=1&T=") },
        { QStringLiteral("&T="), QStringLiteral("&T=") },
        { QStringLiteral("T=notAField&x=1"), QStringLiteral("T=notAField&x=1") },
        { QStringLiteral(""), QStringLiteral("") },
    };
    for (const auto &c : cases)
        ASSERT_TRUE(DataStorer::cacheURL(QStringLiteral("https://example.com/edit-tag"), c.body));

    const auto rows = queuedRows();
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(decipher(rows[i].body), cases[i].stored) << cases[i].body.toStdString();
        EXPECT_EQ(DataStorer::decodeQueuedText(rows[i].body), cases[i].stored);
        // The ciphertext never holds the token in the clear.
        EXPECT_FALSE(rows[i].body.contains(QStringLiteral("secret")));
    }
}

TEST_F(StoreTest, missingURLOrBodyQueuesNothing)
{
    EXPECT_FALSE(DataStorer::cacheURL(QStringLiteral("https://example.com/x"), QString()));
    EXPECT_FALSE(DataStorer::cacheURL(QString(), QStringLiteral("a=1")));
    EXPECT_FALSE(DataStorer::cacheURL(QString(), QString()));
    EXPECT_TRUE(queuedRows().isEmpty());
}

TEST_F(StoreTest, queuedURLIsBase64OfCiphertextInLinesOf2048)
{
    // Over 3000 characters with a non-ASCII letter, so the base64 runs past one line and the UTF-8
    // round trip is checked.
    const QString url = QStringLiteral("https://example.com/reader/api/0/edit-tag?client=x&i=")
        + QString(3000, QLatin1Char('a')) + QStringLiteral("&ü");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(DataStorer::cacheURL(url, QStringLiteral("a=1&T=tok")));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const auto rows = queuedRows();
    ASSERT_EQ(rows.size(), 1);
    const QueuedRow &row = rows.first();
    const QStringList lines = row.url.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // A full first line shows that the text is broken at 2048 characters.
    EXPECT_EQ(lines.first().size(), 2048);
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 2048);
    // The decoded ciphertext is made of whole 16-byte AES blocks.
    EXPECT_EQ(dataWithBase64EncodedString(row.url).size() % 16, 0);
    EXPECT_EQ(decipher(row.url), url);
    EXPECT_EQ(DataStorer::decodeQueuedText(row.url), url);
    // The timestamp is in milliseconds since the epoch and is taken during the call.
    EXPECT_GE(row.timestamp, before);
    EXPECT_LE(row.timestamp, after);
    EXPECT_EQ(row.retry, 0);
    EXPECT_EQ(row.done, 0);

    // The same failed write twice is two rows, with the same text.
    ASSERT_TRUE(DataStorer::cacheURL(url, QStringLiteral("a=1&T=other")));
    const auto again = queuedRows();
    ASSERT_EQ(again.size(), 2);
    // Equal text gives equal ciphertext: the URL and the token-stripped bodies encrypt the same
    // way each time.
    EXPECT_EQ(again[1].url, row.url);
    EXPECT_EQ(again[1].body, row.body);
}

TEST_F(StoreTest, queueFollowsTheConfiguredKey)
{
    // offlineQueueKey in the user defaults replaces the built-in key for both queuing and
    // decoding.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("offlineQueueKey"),
                                                   QStringLiteral("another key"));
    ASSERT_TRUE(
        DataStorer::cacheURL(QStringLiteral("https://example.com/x"), QStringLiteral("a=1")));
    const auto rows = queuedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(DataStorer::decodeQueuedText(rows[0].url), QStringLiteral("https://example.com/x"));
    EXPECT_EQ(decipher(rows[0].url), QStringLiteral("<does not decipher>"));
    // Text that is not base64 of a cipher decodes to no value at all.
    EXPECT_EQ(DataStorer::decodeQueuedText(QStringLiteral("not base64 of a cipher")), std::nullopt);
}
