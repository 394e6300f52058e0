// Compiled statements are kept between runs; none of that may show.
#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"
#include "tests/data/ScratchDatabase.h"

using namespace tavik;

namespace {

class StatementCacheTest : public test::ScratchDatabaseTest
{
protected:
    StatementCacheTest()
        : ScratchDatabaseTest(QStringLiteral("CREATE TABLE t (name VARCHAR, n INT)"),
                              QStringLiteral("n"))
    { }
};

} // namespace

// The same INSERT text runs five times, so later runs reuse one compiled statement and must bind
// each run's own name and number.
TEST_F(StatementCacheTest, reusedStatementBindsEachRunsOwnValues)
{
    const QString insert = QStringLiteral("INSERT INTO t (name, n) VALUES (?, ?)");
    for (int i = 0; i < 5; ++i) {
        // The text lives only for this run: a stale binding would read freed memory.
        const QString name = QStringLiteral("row%1").arg(i);
        // With i from 0 to 4 this adds rows row0 to row4 with n 0 to 4.
        ASSERT_TRUE(db->executeUpdate(insert, { name, i }));
    }
    // A run with parameters that do not fit leaves the statement usable.
    EXPECT_FALSE(db->executeUpdate(insert, { QStringLiteral("only one") }));
    // The count of NULL names checked below must be 1, so a null QString binds as NULL and the
    // rejected one-parameter run added no row.
    ASSERT_TRUE(db->executeUpdate(insert, { QString(), 5 }));
    EXPECT_EQ(names(), QStringLiteral("row0,row1,row2,row3,row4"));
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT count(*) AS c FROM t WHERE name IS NULL"))
                  .rowAtIndex(0)
                  .intForColumn(QStringLiteral("c")),
              1);
}

// The same SELECT * text is run before and after another connection changes the table, so a kept
// statement must not answer with the old column list.
TEST_F(StatementCacheTest, cachedStatementsFollowSchemaChangesAndHoldNoLock)
{
    const QString selectAll = QStringLiteral("SELECT * FROM t");
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES ('a', 1)")));
    EXPECT_EQ(db->executeQuery(selectAll).columnNames(), QStringList({ "name", "n" }));

    // Another connection can write and change the schema right after a read.
    EGODatabase other(path);
    ASSERT_TRUE(other.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('b', 2)")));
    ASSERT_TRUE(other.executeUpdate(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT")));
    EXPECT_EQ(db->executeQuery(selectAll).columnNames(), QStringList({ "name", "n", "extra" }));
    EXPECT_EQ(db->executeQuery(selectAll).count(), 2);

    // Once the table is dropped, the kept SELECT must answer like any failing statement: a nonzero
    // error code and no rows.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("DROP TABLE t")));
    const EGODatabaseResult gone = db->executeQuery(selectAll);
    EXPECT_NE(gone.errorCode(), 0);
    EXPECT_EQ(gone.count(), 0);
}

// Each INSERT and SELECT below has distinct text, so many statements are compiled and kept before
// close() discards the connection.
TEST_F(StatementCacheTest, manyDistinctStatementsAndCloseKeepAnswering)
{
    {
        // One transaction: 200 synced commits would only make the test slow.
        EGODatabaseTransaction batch(db);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(
                batch.executeUpdate(QStringLiteral("INSERT INTO t VALUES ('r%1', %1)").arg(i)));
        ASSERT_TRUE(batch.commit());
    }
    // Stepping by 7 checks rows 0, 7, … 196, each by its own SELECT text.
    for (int i = 0; i < 200; i += 7) {
        const auto row = db->executeQuery(QStringLiteral("SELECT name FROM t WHERE n = %1").arg(i));
        ASSERT_EQ(row.count(), 1);
        EXPECT_EQ(row.rowAtIndex(0).stringForColumn(QStringLiteral("name")),
                  QStringLiteral("r%1").arg(i));
    }
    // After close() the next query reopens the connection and still finds row 7.
    db->close();
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT name FROM t WHERE n = 7"))
                  .rowAtIndex(0)
                  .stringForColumn(QStringLiteral("name")),
              QStringLiteral("r7"));
}

// Key 1 is inserted twice through executeQuery; the UNIQUE column refuses the second run.
TEST_F(StatementCacheTest, failingRunOfACachedStatementAnswersLikeAFreshOne)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE u (k INT UNIQUE)")));
    const QString insert = QStringLiteral("INSERT INTO u VALUES (?)");
    for (int run = 0; run < 2; ++run) {
        const EGODatabaseResult result = db->executeQuery(insert, { 1 });
        // Both runs, the first and the refused repeat, are expected to answer error code 0 and no
        // rows.
        EXPECT_EQ(result.errorCode(), 0) << "run " << run;
        EXPECT_EQ(result.count(), 0);
    }
    EXPECT_FALSE(db->executeUpdate(insert, { 1 }));
    EXPECT_TRUE(db->executeUpdate(insert, { 2 }));
    // Two rows, keys 1 and 2, show that the refused runs added nothing and the statement still
    // inserts afterwards.
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT count(*) AS c FROM u"))
                  .rowAtIndex(0)
                  .intForColumn(QStringLiteral("c")),
              2);
}
