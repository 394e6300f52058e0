/*
 * Checks that a JsonList, bound as one parameter, is spread back into rows by SQLite's json_each.
 * Texts of any content and 64-bit integers each come back unchanged. Ordering by json_each's key
 * keeps list order, and reading by rowid returns the rows in the order they were inserted. The
 * fixture supplies db and the table t with one text column and one BIGINT column.
 */
#include "sync/JsonList.h"
#include "tests/data/ScratchDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

namespace {

class JsonListTest : public test::ScratchDatabaseTest
{
protected:
    JsonListTest()
        : ScratchDatabaseTest(QStringLiteral("CREATE TABLE t (name VARCHAR, number BIGINT)"))
    { }
};

// Values of the outside world ride in the list: whatever they hold, each
// comes back as the text or NULL it went in as, in list order.
TEST_F(JsonListTest, textsComeBackAsTheyWentIn)
{
    const QStringList texts {
        QStringLiteral("tag:google.com,2005:reader/item/00000000000000ff"),
        QStringLiteral("quote \" and back\\slash"),
        QStringLiteral("tab\tnew\nline\u0001"),
        QStringLiteral("caf\u00e9 \U0001F600"),
        QStringLiteral("') ; DROP TABLE t; --"),
        QString(),
        QStringLiteral(""),
    };
    // The second pass uses an empty list, which must insert no rows, so the row-count check
    // expects zero.
    for (const QStringList &list : { texts, QStringList() }) {
        // Clears the rows of the previous pass so each list is checked on its own.
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("DELETE FROM t")));
        ASSERT_TRUE(db->executeUpdate(
            QStringLiteral("INSERT INTO t (name) SELECT value FROM json_each(?) ORDER BY key"),
            { JsonList::ofStrings(list) }));
        const EGODatabaseResult result = db->executeQuery(
            QStringLiteral("SELECT name, name IS NULL AS missing FROM t ORDER BY rowid"));
        ASSERT_EQ(result.count(), list.size());
        for (int i = 0; i < result.count(); ++i) {
            SCOPED_TRACE(i);
            // A null QString must arrive as SQL NULL and an empty one as empty text. This column
            // is what tells them apart, since the two compare equal as QStrings on the next line.
            EXPECT_EQ(result.rowAtIndex(i).boolForColumn("missing"), list.at(i).isNull());
            EXPECT_EQ(result.rowAtIndex(i).stringForColumn("name"), list.at(i));
        }
    }
}

TEST_F(JsonListTest, numbersComeBackWhole)
{
    // The two extremes and a value far beyond 2^53 in magnitude could not pass through a double
    // unchanged, so equality shows they travel as whole integers.
    const qint64 numbers[] = { 0, -1, std::numeric_limits<qint64>::min(),
                               std::numeric_limits<qint64>::max(), -6582314578023911473LL };
    JsonList list;
    for (const qint64 number : numbers)
        list.add(number);
    ASSERT_TRUE(db->executeUpdate(
        QStringLiteral("INSERT INTO t (number) SELECT value FROM json_each(?) ORDER BY key"),
        { list.parameter() }));
    const EGODatabaseResult result
        = db->executeQuery(QStringLiteral("SELECT number FROM t ORDER BY rowid"));
    ASSERT_EQ(result.count(), int(std::size(numbers)));
    for (int i = 0; i < result.count(); ++i)
        EXPECT_EQ(result.rowAtIndex(i).longForColumn("number"), numbers[i]) << i;
}

} // namespace
