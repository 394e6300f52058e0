/*
 * Tests EGODatabase: parameters bound by their QVariant kind and read back through typed row
 * accessors, defaults for NULL or absent columns, and failures that show as empty results or false
 * instead of errors thrown. Further tests check that binding leaves the caller's strings
 * untouched, that UTF-8 text lands as text, and that the error accessors describe the last
 * statement only. They also cover a retired connection, which never reopens, against a closed one,
 * which reopens on the next statement, and transaction scopes that keep two threads' batches
 * apart. A closing test compares executeQueryRows, which hands each stepped row to a callback,
 * with the rows executeQuery keeps.
 */
#include "data/store/EGODatabase.h"
#include "data/store/EGODatabaseTransaction.h"
#include "data/store/Utf8Text.h"
#include "tests/data/ScratchDatabase.h"

#include <QDateTime>
#include <atomic>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace tavik;

namespace {

class EGODatabaseTest : public test::ScratchDatabaseTest
{
protected:
    EGODatabaseTest()
        : ScratchDatabaseTest(QStringLiteral(
            "CREATE TABLE t (name VARCHAR, flag BOOL, count INT, big BIGINT, ratio REAL, "
            "stamp DATETIME, blob BLOB)"))
    { }
};

TEST_F(EGODatabaseTest, valuesAreBoundByKindAndReadBackAsText)
{
    // A nonzero millisecond part makes the date comparison below check that milliseconds survive
    // the round trip.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading it back checks
    // that no double conversion happens on the way.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?,?,?,?,?,?,?)"),
                                  { QStringLiteral("Zoë"), true, 42, qint64(9007199254740993LL),
                                    2.5, stamp, QByteArray("raw") }));

    const EGODatabaseResult result = db->executeQuery(QStringLiteral("SELECT * FROM t"));
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.errorCode(), 0);
    EXPECT_TRUE(result.errorMessage().isNull());
    EXPECT_EQ(result.columnNames(),
              QStringList({ "name", "flag", "count", "big", "ratio", "stamp", "blob" }));
    // Column types are the declared schema types, hence "BOOL" for flag.
    EXPECT_EQ(result.columnTypes().at(1), QStringLiteral("BOOL"));

    const EGODatabaseRow row = result.rowAtIndex(0);
    EXPECT_EQ(row.stringForColumn("name"), QStringLiteral("Zoë"));
    // true is stored as 1, and the text read of that column gives "1".
    EXPECT_EQ(row.stringForColumn("flag"), QStringLiteral("1"));
    EXPECT_TRUE(row.boolForColumn("flag"));
    EXPECT_EQ(row.intForColumn("count"), 42);
    EXPECT_EQ(row.longForColumn("big"), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(row.doubleForColumn("ratio"), 2.5);
    EXPECT_EQ(row.dateForColumn("stamp"), stamp);
    // Blob bytes also read back as text.
    EXPECT_EQ(row.stringForColumn("blob"), QStringLiteral("raw"));
}

TEST_F(EGODatabaseTest, nullsAndMissingColumnsReadAsDefaults)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name, count) VALUES (?, ?)"),
                                  { QString(), QVariant() }));
    const EGODatabaseRow row
        = db->executeQuery(QStringLiteral("SELECT name, count FROM t")).rowAtIndex(0);
    // NULL reads as an empty but non-null string.
    EXPECT_EQ(row.stringForColumn("name"), QStringLiteral(""));
    EXPECT_FALSE(row.stringForColumn("name").isNull());
    EXPECT_EQ(row.intForColumn("count"), 0);

    // A column that is not in the result gives each accessor's default value rather than an error.
    EXPECT_EQ(row.stringForColumn("absent"), QStringLiteral(""));
    EXPECT_EQ(row.intForColumn("absent"), 0);
    EXPECT_FALSE(row.boolForColumn("absent"));
    EXPECT_EQ(row.longForColumn("absent"), 0);
    EXPECT_EQ(row.doubleForColumn("absent"), 0.0);
    EXPECT_FALSE(row.dateForColumn("absent").isValid());
}

TEST_F(EGODatabaseTest, failuresShowAsEmptyResultsOrNo)
{
    const EGODatabaseResult missing = db->executeQuery(QStringLiteral("SELECT * FROM nowhere"));
    EXPECT_NE(missing.errorCode(), 0);
    EXPECT_FALSE(missing.errorMessage().isEmpty());
    EXPECT_TRUE(missing.columnNames().isEmpty());
    EXPECT_EQ(missing.count(), 0);

    // A parameter-count mismatch runs nothing.
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t (name, count) VALUES (?, ?)"),
                                   { QStringLiteral("one") }));
    // With a surplus parameter the query runs nothing, so even count(1), which always yields a
    // row, gives zero rows.
    EXPECT_EQ(
        db->executeQuery(QStringLiteral("SELECT count(1) AS n FROM t"), { QStringLiteral("x") })
            .count(),
        0);
    // Zero rows in t show that the mismatched INSERT wrote nothing.
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT count(1) AS n FROM t"))
                  .rowAtIndex(0)
                  .intForColumn("n"),
              0);

    // A constraint violation at the step answers NO.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE u (k TEXT, UNIQUE(k))")));
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO u VALUES ('a')")));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO u VALUES ('a')")));
}

TEST_F(EGODatabaseTest, bindingLeavesTheCallersTextAsItWas)
{
    // Literal and raw-data strings carry no terminating NUL of their own; the
    // list is shared with another holder, as lists handed between threads are.
    static const QChar raw[] = { u'a', u'b', u'c', u'd' };
    // The raw string covers only "abc" of the four chars with no NUL after it, so binding that
    // read up to a terminator would store "abcd".
    const QVariantList parameters { QStringLiteral("literal"), QString::fromRawData(raw, 3) };
    // The copy shares its string data with parameters; textAt reads each string's data pointer
    // through this copy.
    const QVariantList otherHolder = parameters;
    const auto textAt = [&otherHolder](int i) {
        return static_cast<const QString *>(otherHolder.at(i).constData())->constData();
    };
    const QChar *literal = textAt(0);

    ASSERT_TRUE(
        db->executeUpdate(QStringLiteral("INSERT INTO t (name, blob) VALUES (?, ?)"), parameters));
    // Unchanged pointers show binding neither detached nor replaced the shared strings.
    EXPECT_EQ(textAt(0), literal);
    EXPECT_EQ(textAt(1), raw);
    const EGODatabaseRow row
        = db->executeQuery(QStringLiteral("SELECT name, blob FROM t")).rowAtIndex(0);
    EXPECT_EQ(row.stringForColumn("name"), QStringLiteral("literal"));
    // "abc" rather than "abcd": exactly the three viewed chars were bound.
    EXPECT_EQ(row.stringForColumn("blob"), QStringLiteral("abc"));
}

// Text handed over as UTF-8 must land as the same text a QString gives,
// empty text included: never a blob, never NULL.
TEST_F(EGODatabaseTest, utf8TextIsStoredAsTheTextOfTheSameString)
{
    // One text holds a two-byte and a four-byte UTF-8 character; the other is empty, the case that
    // could turn into NULL or a zero-length blob.
    const QString texts[] = { QStringLiteral("caf\u00e9 \U0001F600"), QStringLiteral("") };
    for (const QString &text : texts) {
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("DELETE FROM t")));
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name, blob) VALUES (?, ?)"),
                                      { QVariant::fromValue(Utf8Text { text.toUtf8() }), text }));
        const EGODatabaseRow row
            = db->executeQuery(QStringLiteral("SELECT typeof(name) AS kind, name = blob AS same, "
                                              "name FROM t"))
                  .rowAtIndex(0);
        EXPECT_EQ(row.stringForColumn("kind"), QStringLiteral("text"));
        EXPECT_TRUE(row.boolForColumn("same"));
        EXPECT_EQ(row.stringForColumn("name"), text);
    }
}

TEST_F(EGODatabaseTest, errorAccessorsDescribeTheLastStatement)
{
    // A fresh connection reports SQLITE_OK and a null message.
    EXPECT_EQ(db->lastErrorCode(), SQLITE_OK);
    EXPECT_FALSE(db->hadError());
    EXPECT_TRUE(db->lastErrorMessage().isNull());

    db->executeQuery(QStringLiteral("SELECT * FROM nowhere"));
    EXPECT_EQ(db->lastErrorCode(), SQLITE_ERROR);
    EXPECT_TRUE(db->hadError());
    EXPECT_TRUE(db->lastErrorMessage().contains(QStringLiteral("nowhere")));

    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TABLE u (k TEXT UNIQUE)")));
    // A statement that succeeds clears the error left by the one before it.
    EXPECT_FALSE(db->hadError());
    EXPECT_TRUE(db->lastErrorMessage().isNull());
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO u VALUES ('a')")));
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO u VALUES ('a')")));
    EXPECT_EQ(db->lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(db->lastErrorMessage().contains(QStringLiteral("UNIQUE")));

    // A connection that never opened has no error to tell.
    EGODatabase nowhere { QString() };
    EXPECT_FALSE(nowhere.executeUpdate(QStringLiteral("SELECT 1")));
    EXPECT_EQ(nowhere.lastErrorCode(), SQLITE_OK);
    EXPECT_FALSE(nowhere.hadError());
    EXPECT_TRUE(nowhere.lastErrorMessage().isNull());
}

TEST_F(EGODatabaseTest, retiredConnectionAnswersEmptyAndNeverReopens)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name) VALUES ('kept')")));
    // Retiring ends the connection for good: open() answers false and the handle stays null.
    db->retire();
    EXPECT_TRUE(db->isRetired());
    EXPECT_FALSE(db->open());
    EXPECT_EQ(db->sqliteHandle(), nullptr);
    EXPECT_FALSE(db->executeUpdate(QStringLiteral("INSERT INTO t (name) VALUES ('late')")));
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT name FROM t")).count(), 0);

    // A new connection on the same file shows the row written before retiring was kept.
    EGODatabase file(path);
    const EGODatabaseResult rows = file.executeQuery(QStringLiteral("SELECT name FROM t"));
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.rowAtIndex(0).stringForColumn("name"), QStringLiteral("kept"));
}

TEST_F(EGODatabaseTest, closedConnectionReopensOnNextStatement)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name) VALUES ('kept')")));
    const EGODatabaseResult before = db->executeQuery(QStringLiteral("SELECT name FROM t"));
    // A result holds its own rows, so it stays readable after the connection closes.
    db->close();
    // Rows read before the close stay readable.
    EXPECT_EQ(before.rowAtIndex(0).stringForColumn("name"), QStringLiteral("kept"));
    const EGODatabaseResult after = db->executeQuery(QStringLiteral("SELECT name FROM t"));
    ASSERT_EQ(after.count(), 1);
    EXPECT_EQ(after.rowAtIndex(0).stringForColumn("name"), QStringLiteral("kept"));
}

TEST_F(EGODatabaseTest, batchesOfTwoThreadsNeverInterleave)
{
    // Each batch writes a run of rows tagged with its thread; with the
    // connection held from BEGIN to COMMIT the runs come out contiguous.
    ASSERT_TRUE(
        db->executeUpdate(QStringLiteral("CREATE TABLE log (seq INTEGER PRIMARY KEY, who TEXT)")));
    // Each thread runs 20 scopes of 10 inserts, 400 rows in all.
    auto batch = [this](const QString &who) {
        for (int round = 0; round < 20; ++round) {
            EGODatabaseTransaction transaction(db);
            for (int i = 0; i < 10; ++i) {
                // The inserts go through db itself, not the scope; the yield invites the other
                // thread to cut in.
                db->executeUpdate(QStringLiteral("INSERT INTO log (who) VALUES (?)"), { who });
                std::this_thread::yield();
            }
        }
    };
    std::thread a(batch, QStringLiteral("a"));
    std::thread b(batch, QStringLiteral("b"));
    a.join();
    b.join();

    const EGODatabaseResult rows
        = db->executeQuery(QStringLiteral("SELECT who FROM log ORDER BY seq"));
    ASSERT_EQ(rows.count(), 400);
    // Every batch writes exactly 10 rows, so contiguous runs begin at multiples of 10 and each
    // block of 10 must name one thread.
    for (qsizetype start = 0; start < rows.count(); start += 10) {
        const QString who = rows.rowAtIndex(start).stringForColumn("who");
        for (qsizetype i = start; i < start + 10; ++i)
            ASSERT_EQ(rows.rowAtIndex(i).stringForColumn("who"), who) << "row " << i;
    }
}

TEST_F(EGODatabaseTest, nestedScopesJoinTheOuterTransaction)
{
    {
        EGODatabaseTransaction outer(db);
        {
            EGODatabaseTransaction inner(db);
            db->executeUpdate(QStringLiteral("INSERT INTO t (name) VALUES ('x')"));
            // The inner scope did not begin the transaction, yet its commit answers true.
            EXPECT_TRUE(inner.commit());
        }
        db->executeUpdate(QStringLiteral("INSERT INTO t (name) VALUES ('y')"));
        EXPECT_TRUE(outer.commit());
    }
    // Both rows are kept, the one inserted under the inner scope and the one after it.
    EXPECT_EQ(db->executeQuery(QStringLiteral("SELECT name FROM t")).count(), 2);
    // No transaction is left open: a fresh BEGIN works.
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("BEGIN TRANSACTION")));
    EXPECT_TRUE(db->executeUpdate(QStringLiteral("COMMIT TRANSACTION")));
}

} // namespace

namespace {

// A reader that takes rows as they are stepped sees each column's bytes, and
// the texts executeQuery would keep; the result carries columns and errors.
TEST_F(EGODatabaseTest, rowsVisitedAsSteppedReadAsTheKeptRows)
{
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?,?,?,?,?,?,?)"),
                                  { QStringLiteral("Zoë"), true, 42, qint64(7), 2.5,
                                    QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC),
                                    QByteArray("raw") }));
    // The second row has an empty name and a NULL count.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name, count) VALUES (?, ?)"),
                                  { QStringLiteral(""), QVariant() }));
    const QString sql = QStringLiteral("SELECT * FROM t ORDER BY rowid");
    QList<EGODatabaseRow> visited;
    QList<QByteArray> names;
    QList<bool> countIsNull;
    const EGODatabaseResult result
        = db->executeQueryRows(sql, {}, [&](const EGODatabaseRawRow &row) {
              visited.append(row.toRow());
              // Column bytes are copied with toByteArray before the callback returns.
              names.append(row.utf8ForColumnIndex(0).toByteArray());
              // The NULL count reads as a null view, while the empty name in the same row reads as
              // empty text.
              countIsNull.append(row.utf8ForColumnIndex(2).isNull());
              // An unknown column reads as empty text on a raw row too.
              EXPECT_EQ(row.stringForColumn(QStringLiteral("nothing")), QStringLiteral(""));
          });
    EXPECT_EQ(result.count(), 0);
    EXPECT_EQ(result.columnNames(),
              QStringList({ "name", "flag", "count", "big", "ratio", "stamp", "blob" }));
    EXPECT_EQ(names, QList<QByteArray>({ QByteArray("Zoë"), QByteArray("") }));
    EXPECT_EQ(countIsNull, QList<bool>({ false, true }));
    const EGODatabaseResult kept = db->executeQuery(sql);
    ASSERT_EQ(visited.size(), kept.count());
    for (qsizetype i = 0; i < visited.size(); ++i) {
        // toRow gives the same column data that executeQuery keeps, including the text form of the
        // REAL ratio.
        EXPECT_EQ(visited[i].columnData(), kept.rowAtIndex(i).columnData());
        EXPECT_EQ(visited[i].stringForColumn("ratio"), kept.rowAtIndex(i).stringForColumn("ratio"));
    }

    bool called = false;
    const EGODatabaseResult failed
        = db->executeQueryRows(QStringLiteral("SELECT * FROM nowhere"), {},
                               [&](const EGODatabaseRawRow &) { called = true; });
    EXPECT_NE(failed.errorCode(), 0);
    EXPECT_FALSE(called);
}

} // namespace
