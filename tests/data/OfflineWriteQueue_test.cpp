/*
 * Exercises OfflineWriteQueue, the table of reader writes kept for a later replay, through the
 * StoreTest database: row order and the retry limit, marking rows by row id, the
 * per-item-and-state key that lets a newer write retire older ones, the filling in of older rows
 * when the database opens, lock handling, and the lookup of the queue's key. Rows go in either
 * through add() or as direct SQL with url and body passed through encode(). They are read back
 * through pending(), decode() and plain SQL counts. Retired rows carry retry 11 and done 0, and
 * removeFinished() drops them together with the sent ones.
 */
#include "data/archives/OfflineQueueKey.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/store/DatabaseSchema.h"
#include "data/store/EGODatabase.h"
#include "tests/common/CapturingLogger.h"
#include "tests/data/StoreTestFixture.h"

#include <chrono>
#include <thread>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

using Entry = OfflineWriteQueue::Entry;

// Helpers that read and write the gReaderActionCache table directly, next to the queue's own
// insert path.
class OfflineWriteQueueTest : public StoreTest
{
protected:
    // A row as an older program version or another thread left it.
    static void insertRow(const QString &url, const QString &body, qint64 timestamp, int retry = 0,
                          int done = 0)
    {
        // url and body go through encode() so the row looks like one the queue stored itself.
        // timestamp orders the pending rows, retry counts failed replays and done marks a sent
        // row.
        ASSERT_TRUE(db().executeUpdate(
            QStringLiteral("INSERT INTO gReaderActionCache (url, body, timestamp, retry, done) "
                           "VALUES (?,?,?,?,?)"),
            { OfflineWriteQueue::encode(url), OfflineWriteQueue::encode(body), timestamp, retry,
              done }));
    }

    // The plain url of each pending row, in the queue's order.
    static QStringList pendingURLs()
    {
        QStringList urls;
        // A url that fails to decode shows as "?", so the failure appears as a mismatch instead of
        // a missing entry.
        for (const Entry &entry : OfflineWriteQueue::pending())
            urls.append(OfflineWriteQueue::decode(entry.url).value_or(QStringLiteral("?")));
        return urls;
    }

    static qint64 rowCount()
    {
        // Counts every row, including done and retired ones that pending() leaves out.
        return single(QStringLiteral("SELECT count(*) FROM gReaderActionCache")).toLongLong();
    }
};

TEST_F(OfflineWriteQueueTest, pendingRowsComeOldestFirstAndLeaveAfterElevenFailedReplays)
{
    // The rows go in out of order, so pending() must sort them by timestamp, skip the done row and
    // the row at retry 11, and still return the row at retry 10.
    insertRow(QStringLiteral("https://r/c"), QStringLiteral("c&T="), 3000);
    insertRow(QStringLiteral("https://r/a"), QStringLiteral("a&T="), 1000);
    insertRow(QStringLiteral("https://r/sent"), QStringLiteral("s&T="), 500, 0, 1);
    insertRow(QStringLiteral("https://r/gaveUp"), QStringLiteral("g&T="), 600, 11);
    insertRow(QStringLiteral("https://r/b"), QStringLiteral("b&T="), 2000, 10);

    // Three of the five rows: a, b and c.
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 3);
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/a", "https://r/b", "https://r/c" }));

    // The row at its tenth failed replay fails once more: it is abandoned.
    const Entry last = OfflineWriteQueue::pending().at(1);
    // After the timestamp sort, index 1 is the row stamped 2000, which has already failed ten
    // times.
    EXPECT_EQ(last.retry, 10);
    // countRetry() raises retry to 11, the count at which pending() stops returning the row. The
    // row stays in the table, as the SQL check below shows.
    ASSERT_TRUE(OfflineWriteQueue::countRetry(last));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/a", "https://r/c" }));
    EXPECT_EQ(single(QStringLiteral("SELECT retry FROM gReaderActionCache WHERE timestamp = 2000")),
              QStringLiteral("11"));

    // markDone() on the oldest pending row (a) leaves only c, and pendingCount() agrees with
    // pending().
    ASSERT_TRUE(OfflineWriteQueue::markDone(OfflineWriteQueue::pending().first()));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/c" }));
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 1);
}

// An endpoint pair and one item id, escaped as a body carries it and plain as writeKey() is
// expected to return it.
const QString EditTagUrl = QStringLiteral("https://r/reader/api/0/edit-tag?client=scroll");
const QString SubscriptionEdit
    = QStringLiteral("https://r/reader/api/0/subscription/edit?client=scroll");
const QString Item = QStringLiteral("tag%3Agoogle.com%2C2005%3Areader%2Fitem%2F00000000000000a1");
const QString ItemID = QStringLiteral("tag:google.com,2005:reader/item/00000000000000a1");

// Builds an edit-tag body from the given fields and item, ending with a token. fields is read as
// Latin-1.
QString itemBody(const char *fields, const QString &item = Item)
{
    return QStringLiteral("ac=edit-tags&%1&i=%2&T=token").arg(QLatin1String(fields), item);
}

TEST_F(OfflineWriteQueueTest, twinRowsAreMarkedOneByOneByTheirOwnRowId)
{
    // A followed link has no state to supersede: the same write queued twice
    // is two rows with the same stored text.
    const QString clicked
        = QStringLiteral("a=user/-/state/com.google/tracking-item-link-used&s=feed%2Fx&i=%1&T=")
              .arg(Item);
    // Two identical adds and a different one: identical writes are not merged, and the distinct
    // rowIDs checked below prove it.
    ASSERT_TRUE(OfflineWriteQueue::add(EditTagUrl, clicked));
    ASSERT_TRUE(OfflineWriteQueue::add(EditTagUrl, clicked));
    ASSERT_TRUE(OfflineWriteQueue::add(EditTagUrl, QStringLiteral("i=2&T=c")));
    const QList<Entry> entries = OfflineWriteQueue::pending();
    ASSERT_EQ(entries.size(), 3);
    ASSERT_EQ(entries[0].body, entries[1].body);
    ASSERT_NE(entries[0].rowID, entries[1].rowID);

    // Each twin is touched through its own entry. Matching by body would hit both, so the retry
    // count of 1 on the first twin and the absence of the second show that rowID is used.
    ASSERT_TRUE(OfflineWriteQueue::countRetry(entries[0]));
    ASSERT_TRUE(OfflineWriteQueue::markDone(entries[1]));
    const QList<Entry> after = OfflineWriteQueue::pending();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].rowID, entries[0].rowID);
    EXPECT_EQ(after[0].retry, 1);
    EXPECT_EQ(after[1].rowID, entries[2].rowID);
    EXPECT_EQ(after[1].retry, 0);
    // isPending() answers for the entry's own row, so the twin left behind still counts as
    // pending.
    EXPECT_FALSE(OfflineWriteQueue::isPending(entries[1]));
    EXPECT_TRUE(OfflineWriteQueue::isPending(entries[0]));
}

TEST_F(OfflineWriteQueueTest, aWriteIsKeyedByItsItemAndTheStateItSets)
{
    using Key = OfflineWriteQueue::WriteKey;
    // The expected key is item, state flag and value. A default Key means the write sets no single
    // state of one item.
    struct Case
    {
        QString url;
        QString body;
        Key key;
    };
    const QString label = QStringLiteral("user/-/label/Tech");
    // Passed as written; the expected subscription key keeps this same escaped text.
    const QString subscription = QStringLiteral("%66%65%65%64%2f%78");
    // Adding read while removing kept-unread gives unread 0, and the reverse gives unread 1.
    // starred maps to favored, broadcast to shared and like to like. For a subscription edit the
    // label becomes the flag with a "label:" prefix.
    const Case cases[] = {
        { EditTagUrl,
          itemBody("a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread"),
          { ItemID, "unread", 0 } },
        { EditTagUrl,
          itemBody("r=user/-/state/com.google/read&a=user/-/state/com.google/kept-unread"),
          { ItemID, "unread", 1 } },
        { EditTagUrl, itemBody("a=user/-/state/com.google/starred"), { ItemID, "favored", 1 } },
        { EditTagUrl, itemBody("r=user/-/state/com.google/starred"), { ItemID, "favored", 0 } },
        { EditTagUrl, itemBody("a=user/-/state/com.google/broadcast"), { ItemID, "shared", 1 } },
        { EditTagUrl, itemBody("r=user/-/state/com.google/like"), { ItemID, "like", 0 } },
        // Escaped state streams decode to the same state.
        { EditTagUrl,
          itemBody("a=user%2F-%2Fstate%2Fcom.google%2Fstarred"),
          { ItemID, "favored", 1 } },
        { SubscriptionEdit,
          QStringLiteral("ac=edit&a=%1&s=%2&T=").arg(label, subscription),
          { subscription, "label:" + label, 1 } },
        { SubscriptionEdit,
          QStringLiteral("ac=edit&r=%1&s=%2&T=").arg(label, subscription),
          { subscription, "label:" + label, 0 } },
        // The followed-link mark, a rename, two items, two states that
        // disagree and an unknown path are no state of one item.
        { EditTagUrl,
          QStringLiteral("a=user/-/state/com.google/tracking-item-link-used&s=feed&i=%1&T=")
              .arg(Item),
          {} },
        { SubscriptionEdit, QStringLiteral("ac=edit&t=New%20name&s=%1&T=").arg(subscription), {} },
        { EditTagUrl, itemBody("a=user/-/state/com.google/starred&i=2"), {} },
        { EditTagUrl,
          itemBody("a=user/-/state/com.google/read&a=user/-/state/com.google/kept-unread"),
          {} },
        { EditTagUrl,
          itemBody("a=user/-/state/com.google/read&a=user/-/state/com.google/starred"),
          {} },
        { QStringLiteral("https://r/reader/api/0/mark-all-as-read"),
          QStringLiteral("s=feed&ts=1&T="),
          {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // An empty expected key must come back empty, not as a partial key.
        EXPECT_EQ(OfflineWriteQueue::writeKey(c.url, c.body), c.key);
    }
}

TEST_F(OfflineWriteQueueTest, aNewerWriteForTheSameItemAndStateRetiresTheOlderOnesUnsent)
{
    const QString star = itemBody("a=user/-/state/com.google/starred");
    const QString unstar = itemBody("r=user/-/state/com.google/starred");
    const QString read
        = itemBody("a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread");
    const QString otherStar
        = itemBody("a=user/-/state/com.google/starred", QStringLiteral("other"));
    // The order is star, read, unstar, otherStar, star. unstar retires the first star and the last
    // star retires unstar, leaving read, otherStar and the last star in queue order.
    for (const QString &body : { star, read, unstar, otherStar, star })
        ASSERT_TRUE(OfflineWriteQueue::add(EditTagUrl, body));
    QStringList bodies;
    for (const Entry &entry : OfflineWriteQueue::pending())
        bodies.append(OfflineWriteQueue::decode(entry.body).value_or(QString()));
    // Stored bodies have their token stripped, so the expectations are built through
    // bodyWithoutToken().
    const auto stored = &OfflineWriteQueue::bodyWithoutToken;
    EXPECT_EQ(bodies, QStringList({ stored(read), stored(otherStar), stored(star) }));
    // Retired, not sent: they go at the next opening without counting as done.
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM gReaderActionCache WHERE retry = 11 "
                                    "AND done = 0")),
              QStringLiteral("2"));

    // The same write delivered directly retires what is queued for its item
    // and state, and nothing else.
    ASSERT_TRUE(OfflineWriteQueue::retireSupersededBy(EditTagUrl, unstar + QStringLiteral("tok")));
    // The token appended to unstar does not stop the match. Only the last star, for the same item
    // and state, is retired; read and the other item's star remain.
    bodies.clear();
    for (const Entry &entry : OfflineWriteQueue::pending())
        bodies.append(OfflineWriteQueue::decode(entry.body).value_or(QString()));
    EXPECT_EQ(bodies, QStringList({ stored(read), stored(otherStar) }));
}

TEST_F(OfflineWriteQueueTest, rowsOfAnOlderQueueGetTheirItemAndStateWhenTheDatabaseOpens)
{
    // The queue as an older version made it: no item and state columns.
    db().executeUpdate(QStringLiteral("DROP TABLE gReaderActionCache"));
    // Recreates the table from DatabaseSchema::queueTable() so it lacks the newer columns before
    // the rows go in.
    db().executeUpdate(DatabaseSchema::queueTable());
    const QString star = itemBody("a=user/-/state/com.google/starred");
    // Two writes for the same item and starred state, stamped 1 and 2, then a followed-link write
    // at 3 that gets no key.
    insertRow(EditTagUrl, OfflineWriteQueue::bodyWithoutToken(star), 1);
    insertRow(EditTagUrl,
              OfflineWriteQueue::bodyWithoutToken(itemBody("r=user/-/state/com.google/starred")),
              2);
    insertRow(EditTagUrl, QStringLiteral("a=user/-/state/com.google/tracking-item-link-used&i=x&T="),
              3);
    // Resetting the shared manager makes the fixture's next database access go through opening
    // again, which is where older rows receive their item, flag and value.
    SQLiteWrapper::resetSharedManagerForTests();

    // The two starred rows read back in timestamp order as item, flag and value.
    EXPECT_EQ(single(QStringLiteral("SELECT group_concat(itemID || ' ' || flag || ' ' || value, "
                                    "'|') FROM (SELECT * FROM gReaderActionCache ORDER BY "
                                    "timestamp)")),
              QStringLiteral("%1 favored 1|%1 favored 0").arg(ItemID));
    // The followed-link row is kept, with an empty flag.
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM gReaderActionCache WHERE flag = ''")),
              QStringLiteral("1"));
    // The replay then sends the newer one only.
    ASSERT_TRUE(OfflineWriteQueue::retireSuperseded());
    // retireSuperseded() over the whole table retires the star at 1. The unstar at 2 comes first
    // and the keyless row at 3 stays pending.
    const QList<Entry> pending = OfflineWriteQueue::pending();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(OfflineWriteQueue::decode(pending[0].body),
              OfflineWriteQueue::bodyWithoutToken(itemBody("r=user/-/state/com.google/starred")));
}

TEST_F(OfflineWriteQueueTest, aRetiredRowIsNeitherPendingNorSentAndGoesAtTheNextOpening)
{
    // One row for another host, one to keep and one already sent. retire() then takes the oldest
    // pending row, the one for the other host.
    insertRow(QStringLiteral("https://elsewhere/x"), QStringLiteral("a&T="), 1);
    insertRow(QStringLiteral("https://r/keep"), QStringLiteral("k&T="), 2);
    insertRow(QStringLiteral("https://r/sent"), QStringLiteral("s&T="), 3, 4, 1);
    ASSERT_TRUE(OfflineWriteQueue::retire(OfflineWriteQueue::pending().first()));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/keep" }));
    // Retiring leaves done at 0, so the row is never recorded as sent.
    EXPECT_EQ(single(QStringLiteral("SELECT done FROM gReaderActionCache WHERE timestamp = 1")),
              QStringLiteral("0"));

    // removeFinished() works on the raw database handle and deletes both the retired row and the
    // sent one.
    OfflineWriteQueue::removeFinished(*db().database());
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/keep" }));
}

TEST_F(OfflineWriteQueueTest, aWriteThatCannotBeStoredIsAnsweredNoAndLoggedWithoutItsBody)
{
    const QString url = QStringLiteral("https://r/reader/api/0/subscription/edit?client=scroll");
    const QString body = QStringLiteral("ac=edit&a=user/-/label/Secret%20plans&s=x&T=tok");
    ASSERT_EQ(rowCount(), 0); // the database exists before another process locks it
    auto holder = EGODatabase::databaseWithPath(db().databasePath());
    // An exclusive transaction on a second connection blocks every write of the queue's own
    // connection until it is rolled back.
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION")));

    test::LogCapture log;
    // add() must give up and report false while the lock is held.
    EXPECT_FALSE(OfflineWriteQueue::add(url, body));
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION")));
    EXPECT_EQ(rowCount(), 0);

    // Exactly one error names the endpoint, and no captured text at any level may contain the
    // label text from the body.
    const QStringList errors = log.texts(LOG_FLAG_ERROR);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("subscription/edit"))) << errors[0].toStdString();
    for (const QString &text : log.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("Secret"))) << text.toStdString();
}

TEST_F(OfflineWriteQueueTest, aLockLetGoWithinTheSecondAttemptStillQueuesTheWrite)
{
    ASSERT_EQ(rowCount(), 0);
    auto holder = EGODatabase::databaseWithPath(db().databasePath());
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION")));
    // Half way through the second attempt's busy wait.
    const int releaseAfterMs = EGODatabase::BusyTimeoutMs * 3 / 2;
    // Rolls back from another thread while add() is blocked in its busy wait.
    std::thread release([holder, releaseAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
        holder->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
    });

    test::LogCapture log;
    const bool queued
        = OfflineWriteQueue::add(QStringLiteral("https://r/x"), QStringLiteral("i=1&T=tok"));
    // Joining before the checks makes sure the rollback has run whatever add() returned.
    release.join();
    EXPECT_TRUE(queued);
    EXPECT_EQ(rowCount(), 1);
    // The first attempt gave up, the second one took.
    EXPECT_EQ(log.texts(LOG_FLAG_WARN).filter(QStringLiteral("trying once more")).size(), 1);
    EXPECT_TRUE(log.texts(LOG_FLAG_ERROR).isEmpty());
}

TEST_F(OfflineWriteQueueTest, theKeyComesFromTheEnvironmentThenTheSettingThenTheBuiltInValue)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("offlineQueueKey");
    struct Row
    {
        const char *environment; // null: unset
        const char *setting; // null: removed
        const char *expected;
    };
    // In order: nothing set gives the built-in value; an empty setting counts as unset; a setting
    // wins over the built-in value; a non-empty environment variable wins over the setting; an
    // empty environment variable is ignored.
    const Row rows[] = {
        { nullptr, nullptr, "qwmvbtlrnxepzhdkycfaoujs" },
        { nullptr, "", "qwmvbtlrnxepzhdkycfaoujs" },
        { nullptr, "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
        { "from the environment", "abcdefghijklmnopqrstuvwx", "from the environment" },
        { "", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        // Each row sets or clears both sources, so no value leaks from the row before.
        if (row.environment)
            qputenv(OfflineQueueKeyEnvironmentVariable, row.environment);
        else
            qunsetenv(OfflineQueueKeyEnvironmentVariable);
        if (row.setting)
            defaults.setString(key, QString::fromUtf8(row.setting));
        else
            defaults.removeObject(key);
        EXPECT_EQ(offlineQueueKey(), QString::fromUtf8(row.expected));
    }
    // Clears both sources so later tests see the built-in value.
    qunsetenv(OfflineQueueKeyEnvironmentVariable);
    defaults.removeObject(key);
}

} // namespace
