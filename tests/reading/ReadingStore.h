/*
 * Helpers for tests that need article rows. insertStoredArticle writes one row through the shared
 * store manager. ReadingStoreTest opens the store for a fixed account and empties its articles
 * table.
 */
#pragma once

#include "data/store/SQLiteWrapper.h"
#include "tests/data/StoreTestFixture.h"

#include <QVariantMap>

namespace tavik::test {

// Inserts one article row into the current account's store. Columns not
// given take the values a stored feed item usually has.
inline void insertStoredArticle(const QVariantMap &fields,
                                const QString &table = QStringLiteral("articles"))
{
    // Typical values for a stored item's columns. Given fields override or extend these, so a test
    // names only the columns it checks.
    QVariantMap row {
        { QStringLiteral("unread"), 0 },        { QStringLiteral("favored"), 0 },
        { QStringLiteral("shared"), 0 },        { QStringLiteral("broadcastFriends"), 0 },
        { QStringLiteral("isLink"), 0 },        { QStringLiteral("isPost"), 0 },
        { QStringLiteral("fresh"), 0 },         { QStringLiteral("like"), 0 },
        { QStringLiteral("hasEnclosures"), 0 }, { QStringLiteral("feed"), QStringLiteral("A feed") },
        { QStringLiteral("commentscount"), 0 }, { QStringLiteral("author"), QStringLiteral("Ann") },
        { QStringLiteral("title"), QStringLiteral("A title") },
        { QStringLiteral("contid"), QStringLiteral("C1") },
    };
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        row.insert(it.key(), it.value());
    // One "?" per column. QVariantMap keys() and values() share the same key order, so column
    // names and bound values line up.
    QStringList placeholders;
    for (qsizetype i = 0; i < row.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, row.keys().join(QLatin1Char(',')),
                                 placeholders.join(QLatin1Char(',')));
    // A failed insert fails the test and prints the statement. The ASSERT only returns from this
    // function.
    ASSERT_TRUE(SQLiteWrapper::sharedManager().executeUpdate(sql, row.values()))
        << sql.toStdString();
}

// A store of the test's own account, filled row by row.
class ReadingStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The account's store may already hold articles, so the table is emptied before each test.
        setAccount(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QString());
        ASSERT_TRUE(db().executeUpdate(QStringLiteral("DELETE FROM articles")));
    }

    static void insertArticle(const QVariantMap &fields,
                              const QString &table = QStringLiteral("articles"))
    {
        insertStoredArticle(fields, table);
    }
};

} // namespace tavik::test
