#include "data/archives/OfflineQueueKey.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/store/EGODatabase.h"
#include "tests/common/CapturingLogger.h"
#include "tests/data/StoreTestFixture.h"

#include <chrono>
#include <thread>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

using Entry = OfflineWriteQueue::Entry;

class OfflineWriteQueueTest : public StoreTest
{
protected:
    // A row as an older program version or another thread left it.
    static void insertRow(const QString &url, const QString &body, qint64 timestamp, int retry = 0,
                          int done = 0)
    {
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
        for (const Entry &entry : OfflineWriteQueue::pending())
            urls.append(OfflineWriteQueue::decode(entry.url).value_or(QStringLiteral("?")));
        return urls;
    }

    static qint64 rowCount()
    {
        return single(QStringLiteral("SELECT count(*) FROM gReaderActionCache")).toLongLong();
    }
};

TEST_F(OfflineWriteQueueTest, pendingRowsComeOldestFirstAndLeaveAfterElevenFailedReplays)
{
    insertRow(QStringLiteral("https://r/c"), QStringLiteral("c&T="), 3000);
    insertRow(QStringLiteral("https://r/a"), QStringLiteral("a&T="), 1000);
    insertRow(QStringLiteral("https://r/sent"), QStringLiteral("s&T="), 500, 0, 1);
    insertRow(QStringLiteral("https://r/gaveUp"), QStringLiteral("g&T="), 600, 11);
    insertRow(QStringLiteral("https://r/b"), QStringLiteral("b&T="), 2000, 10);

    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 3);
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/a", "https://r/b", "https://r/c" }));

    // The row at its tenth failed replay fails once more: it is abandoned.
    const Entry last = OfflineWriteQueue::pending().at(1);
    EXPECT_EQ(last.retry, 10);
    ASSERT_TRUE(OfflineWriteQueue::countRetry(last));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/a", "https://r/c" }));
    EXPECT_EQ(single(QStringLiteral("SELECT retry FROM gReaderActionCache WHERE timestamp = 2000")),
              QStringLiteral("11"));

    ASSERT_TRUE(OfflineWriteQueue::markDone(OfflineWriteQueue::pending().first()));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/c" }));
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 1);
}

TEST_F(OfflineWriteQueueTest, rowsAreMarkedByTheirStoredTextSoTwinsGoTogether)
{
    ASSERT_TRUE(OfflineWriteQueue::add(QStringLiteral("https://r/x"), QStringLiteral("i=1&T=a")));
    ASSERT_TRUE(OfflineWriteQueue::add(QStringLiteral("https://r/x"), QStringLiteral("i=1&T=b")));
    ASSERT_TRUE(OfflineWriteQueue::add(QStringLiteral("https://r/x"), QStringLiteral("i=2&T=c")));
    QList<Entry> twins;
    for (const Entry &entry : OfflineWriteQueue::pending()) {
        if (OfflineWriteQueue::decode(entry.body) == QStringLiteral("i=1&T="))
            twins.append(entry);
    }
    ASSERT_EQ(twins.size(), 2);
    EXPECT_EQ(twins[0], twins[1]);
    const QList<Entry> entries = twins;

    ASSERT_TRUE(OfflineWriteQueue::countRetry(entries[0]));
    const QList<Entry> after = OfflineWriteQueue::pending();
    ASSERT_EQ(after.size(), 3);
    QList<int> retries;
    for (const Entry &entry : after)
        retries.append(entry.retry);
    std::sort(retries.begin(), retries.end());
    EXPECT_EQ(retries, QList<int>({ 0, 1, 1 }));

    ASSERT_TRUE(OfflineWriteQueue::markDone(entries[0]));
    ASSERT_EQ(OfflineWriteQueue::pending().size(), 1);
    EXPECT_EQ(OfflineWriteQueue::decode(OfflineWriteQueue::pending()[0].body),
              QStringLiteral("i=2&T="));
}

TEST_F(OfflineWriteQueueTest, aRetiredRowIsNeitherPendingNorSentAndGoesAtTheNextOpening)
{
    insertRow(QStringLiteral("https://elsewhere/x"), QStringLiteral("a&T="), 1);
    insertRow(QStringLiteral("https://r/keep"), QStringLiteral("k&T="), 2);
    insertRow(QStringLiteral("https://r/sent"), QStringLiteral("s&T="), 3, 4, 1);
    ASSERT_TRUE(OfflineWriteQueue::retire(OfflineWriteQueue::pending().first()));
    EXPECT_EQ(pendingURLs(), QStringList({ "https://r/keep" }));
    EXPECT_EQ(single(QStringLiteral("SELECT done FROM gReaderActionCache WHERE timestamp = 1")),
              QStringLiteral("0"));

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
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION")));

    test::LogCapture log;
    EXPECT_FALSE(OfflineWriteQueue::add(url, body));
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION")));
    EXPECT_EQ(rowCount(), 0);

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
    std::thread release([holder, releaseAfterMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
        holder->executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
    });

    test::LogCapture log;
    const bool queued
        = OfflineWriteQueue::add(QStringLiteral("https://r/x"), QStringLiteral("i=1&T=tok"));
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
    const Row rows[] = {
        { nullptr, nullptr, "qwmvbtlrnxepzhdkycfaoujs" },
        { nullptr, "", "qwmvbtlrnxepzhdkycfaoujs" },
        { nullptr, "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
        { "from the environment", "abcdefghijklmnopqrstuvwx", "from the environment" },
        { "", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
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
    qunsetenv(OfflineQueueKeyEnvironmentVariable);
    defaults.removeObject(key);
}

} // namespace
