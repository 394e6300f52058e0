// Batches on the wrapper's connection: which connection their statements
// reach, and what a reload does to a batch that is running.
#include "data/store/DatabaseSchema.h"
#include "data/store/EGODatabaseTransaction.h"
#include "platform/NotificationCenter.h"
#include "tests/data/StoreTestFixture.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

// Joins tagIDs.postID in rowid order, so single() shows which inserts landed and in what order,
// for example "a,b".
const QString TagsSql = QStringLiteral(
    "SELECT group_concat(postID, ',') AS ids FROM (SELECT postID FROM tagIDs ORDER BY rowid)");

// A tagIDs row with the given postID and a fixed tagID; postID is put into the SQL text as it is,
// so callers pass plain ids.
QString insertTag(const char *postID)
{
    return QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES ('%1', 't')")
        .arg(QLatin1String(postID));
}

} // namespace

TEST_F(StoreTest, reloadWaitsForARunningBatchAndPreparesTheNewConnection)
{
    // A new database is stamped 09241: the reload's preparation has the
    // recommendation step to take, which writes.
    ASSERT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'DBVERSION'")), "09241");
    // An article flagged as a recommendation, which the reload's preparation removes, as the count
    // of 0 below checks.
    ASSERT_TRUE(db().executeUpdate(QStringLiteral(
        "INSERT INTO articles (feed, postID, recommendation) VALUES ('f', 'r', 1)")));
    const auto oldConnection = db().database();

    std::atomic<bool> inBatch { false };
    std::atomic<bool> reloadStarted { false };
    // The worker opens a batch and writes once before the reload starts and once after; both
    // writes and the commit must succeed.
    std::thread worker([&] {
        auto batch = SQLiteWrapper::sharedManager().transaction();
        EXPECT_TRUE(SQLiteWrapper::sharedManager().executeUpdate(insertTag("a")));
        inBatch = true;
        while (!reloadStarted.load())
            std::this_thread::yield();
        // Gives the reload time to run into the batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(SQLiteWrapper::sharedManager().executeUpdate(insertTag("b")));
        EXPECT_TRUE(batch.commit());
    });
    while (!inBatch.load())
        std::this_thread::yield();
    reloadStarted = true;
    // Called while the worker's batch is open; both of the batch's rows end up readable as "a,b"
    // on the new connection afterwards.
    db().reloadDB();
    worker.join();

    EXPECT_NE(db().database(), oldConnection);
    // The reload also ran the version steps: the stamp moves from 09241 to 10111 and the
    // recommended article is gone.
    EXPECT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'DBVERSION'")), "10111");
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM articles WHERE recommendation = 1")),
              "0");
    EXPECT_EQ(single(TagsSql), "a,b");
    EXPECT_TRUE(db().executeUpdate(insertTag("c")));
    // A late holder of the old connection cannot write behind the new one's back.
    EXPECT_FALSE(oldConnection->executeUpdate(insertTag("late")));
    // The old connection answers no query either.
    EXPECT_EQ(oldConnection->executeQuery(TagsSql).count(), 0);
    EXPECT_EQ(single(TagsSql), "a,b,c");
}

TEST_F(StoreTest, aBatchOnAnotherDatabaseDoesNotCatchTheWrappersStatements)
{
    db();
    const auto elsewhere
        = EGODatabase::databaseWithPath(test::testHome() + QStringLiteral("/elsewhere.db"));
    ASSERT_TRUE(elsewhere->executeUpdate(QStringLiteral("CREATE TABLE onlyHere (x)")));
    {
        // A transaction open on a separate database file; the wrapper's statements below must not
        // join it.
        EGODatabaseTransaction batch(elsewhere);
        // onlyHere exists only in elsewhere.db, so this insert failing shows the wrapper's
        // statement went to its own connection.
        EXPECT_FALSE(db().executeUpdate(QStringLiteral("INSERT INTO onlyHere VALUES (1)")));
        EXPECT_TRUE(db().executeUpdate(insertTag("a")));
        // A wrapper batch opened here binds to the wrapper's connection, not to the open
        // transaction on elsewhere.db.
        auto inner = db().transaction();
        EXPECT_EQ(inner.database(), db().database());
        EXPECT_TRUE(inner.executeUpdate(insertTag("b")));
    }
    // Nothing reached onlyHere, while both wrapper inserts are in tagIDs.
    EXPECT_EQ(elsewhere->executeQuery(QStringLiteral("SELECT x FROM onlyHere")).count(), 0);
    EXPECT_EQ(single(TagsSql), "a,b");
}

TEST_F(StoreTest, reloadIsRefusedInsideABatch)
{
    db();
    const auto connection = db().database();
    {
        auto batch = db().transaction();
        // Both calls are made inside an open batch and leave the connection in place, so the batch
        // still writes and commits.
        db().reloadDB();
        db().checkAndCreateDatabase();
        EXPECT_EQ(db().database(), connection);
        EXPECT_TRUE(db().executeUpdate(insertTag("a")));
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(single(TagsSql), "a");
    // Outside the batch the same reload replaces the connection.
    db().reloadDB();
    EXPECT_NE(db().database(), connection);
}

TEST_F(StoreTest, plainStatementsSentDuringReloadsAreNotLost)
{
    db();
    constexpr int Writers = 4;
    constexpr int InsertsEach = 60;
    std::atomic<int> failed { 0 };
    std::atomic<int> written { 0 };
    std::atomic<int> batchesFailed { 0 };
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < InsertsEach; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(w).arg(i);
                // Every tenth insert goes through a batch of one statement, the rest are plain
                // statements.
                if (i % 10 == 0) {
                    auto batch = SQLiteWrapper::sharedManager().transaction();
                    if (!batch.executeUpdate(insertTag(id.toLatin1().constData())))
                        ++batchesFailed;
                } else if (!SQLiteWrapper::sharedManager().executeUpdate(
                               insertTag(id.toLatin1().constData()))) {
                    ++failed;
                }
                ++written;
            }
        });
    // Reloads until every writer has counted all its inserts, and at least three times, so the
    // writes run into reloads.
    for (int reloads = 0; written.load() < Writers * InsertsEach || reloads < 3; ++reloads)
        db().reloadDB();
    for (auto &writer : writers)
        writer.join();

    // No insert of either kind failed, and the row count is Writers * InsertsEach = 4 * 60 = 240,
    // so none was lost.
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(batchesFailed.load(), 0);
    EXPECT_EQ(single(QStringLiteral("SELECT count(*) FROM tagIDs")),
              QString::number(Writers * InsertsEach));
}

TEST_F(StoreTest, batchOpenedWhileTheFirstPreparationRunsDoesNothing)
{
    {
        QDir().mkpath(Paths::applicationSupport());
        // A file holding only an info table stamped 09240, so the first opening runs its
        // preparation and posts isUpdatingDB.
        EGODatabase old(Paths::applicationSupport() + QStringLiteral("/Tavik.db"));
        ASSERT_TRUE(old.executeUpdate(DatabaseSchema::infoTable()));
        ASSERT_TRUE(old.executeUpdate(
            QStringLiteral("INSERT INTO info (info, type) VALUES ('09240', 'DBVERSION')")));
    }
    const QString insertInfo = QStringLiteral("INSERT INTO info (info, type) VALUES ('1', 'x')");
    bool observed = false;
    bool hadConnection = true;
    bool wrote = true;
    bool committed = true;
    auto &center = NotificationCenter::defaultCenter();
    const auto token
        = center.addObserver(QStringLiteral("isUpdatingDB"), QVariant(), [&](const Notification &) {
              observed = true;
              // A batch opened inside the notification gets no connection, and neither writes nor
              // commits.
              auto batch = SQLiteWrapper::sharedManager().transaction();
              hadConnection = batch.database() != nullptr;
              wrote = batch.executeUpdate(insertInfo);
              committed = batch.commit();
          });
    db();
    center.removeObserver(token);

    ASSERT_TRUE(observed);
    EXPECT_FALSE(hadConnection);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(committed);
    // The preparation still finished and stamped 10111, and afterwards the same insert succeeds.
    EXPECT_EQ(single(QStringLiteral("SELECT info FROM info WHERE type = 'DBVERSION'")), "10111");
    EXPECT_TRUE(db().executeUpdate(insertInfo));
}
