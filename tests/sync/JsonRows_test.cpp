/*
 * Checks that JsonRows carries a table of values in one parameter. beginRow opens a row, the add
 * calls after it fill that row's positions in order, and the SQL takes them back out of each
 * json_each element as value->>0, ->>1 and ->>2. Texts of any content, null texts, 64-bit extremes
 * and booleans each come back as they went in. ofStrings instead builds a flat list whose elements
 * are read directly as values.
 */
#include "sync/JsonRows.h"
#include "tests/data/ScratchDatabase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

using namespace tavik;

namespace {

class JsonRowsTest : public test::ScratchDatabaseTest
{
protected:
    JsonRowsTest()
        : ScratchDatabaseTest(
            QStringLiteral("CREATE TABLE t (name VARCHAR, number BIGINT, flag BOOL)"))
    { }
};

// Values of the outside world ride in the list: whatever they hold, each
// comes back as the text, number or NULL it went in as, in list order.
TEST_F(JsonRowsTest, rowsComeBackAsTheValuesTheyWereMadeOf)
{
    const struct
    {
        QString text;
        qint64 number;
        bool flag;
    } cases[] = {
        { QStringLiteral("plain"), 0, false },
        { QStringLiteral("quote \" and back\\slash"), -1, true },
        { QStringLiteral("tab\tnew\nline\u0001"), std::numeric_limits<qint64>::min(), false },
        { QStringLiteral("caf\u00e9 \U0001F600"), std::numeric_limits<qint64>::max(), true },
        { QStringLiteral("') ; DROP TABLE t; --"), 42, false },
        { QString(), 7, true },
        { QStringLiteral(""), 8, false },
    };
    JsonRows rows;
    for (const auto &row : cases) {
        rows.beginRow();
        // A null QString gives a null view here, and that view must land as SQL NULL rather than
        // as empty text.
        rows.add(QStringView(row.text));
        rows.add(row.number);
        rows.add(row.flag);
    }
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("INSERT INTO t (name, number, flag) SELECT "
                                                 "value->>0, value->>1, value->>2 FROM "
                                                 "json_each(?) ORDER BY key"),
                                  { rows.parameter() }));
    const EGODatabaseResult result = db->executeQuery(
        QStringLiteral("SELECT name, name IS NULL AS missing, number, flag FROM t ORDER BY rowid"));
    ASSERT_EQ(result.count(), int(std::size(cases)));
    for (int i = 0; i < result.count(); ++i) {
        const EGODatabaseRow row = result.rowAtIndex(i);
        SCOPED_TRACE(i);
        // The missing column is the only check that tells a null text from an empty one, because
        // the name comparison below treats the two alike.
        EXPECT_EQ(row.boolForColumn("missing"), cases[i].text.isNull());
        EXPECT_EQ(row.stringForColumn("name"), cases[i].text.isNull() ? QString() : cases[i].text);
        EXPECT_EQ(row.longForColumn("number"), cases[i].number);
        // The flag goes in as a JSON boolean and must read back as the same truth value from the
        // BOOL column.
        EXPECT_EQ(row.boolForColumn("flag"), cases[i].flag);
    }
}

TEST_F(JsonRowsTest, flatListsAndEmptyOnesReadAsTheirValues)
{
    const QStringList listed { QStringLiteral("a\"b"), QStringLiteral("c") };
    // The empty list must insert nothing, so names(), split on commas with empty parts skipped,
    // must also come back empty.
    for (const QStringList &list : { listed, QStringList() }) {
        ASSERT_TRUE(db->executeUpdate(QStringLiteral("DELETE FROM t")));
        ASSERT_TRUE(
            db->executeUpdate(QStringLiteral("INSERT INTO t (name) SELECT value FROM json_each(?)"),
                              { JsonRows::ofStrings(list) }));
        EXPECT_EQ(names().split(u',', Qt::SkipEmptyParts), list);
    }
}

} // namespace
