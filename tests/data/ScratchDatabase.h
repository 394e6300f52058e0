#pragma once

#include "data/store/EGODatabase.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace tavik::test {

// A connection to a database file of the test's own, outside the store, with
// one table t made by the fixture's statement.
class ScratchDatabaseTest : public testing::Test
{
protected:
    // `namesOrder` orders the rows for names().
    explicit ScratchDatabaseTest(QString createTable, QString namesOrder = QStringLiteral("rowid"))
        : m_createTable(std::move(createTable))
        , m_namesOrder(std::move(namesOrder))
    { }

    void SetUp() override
    {
        path = testHome() + QStringLiteral("/scratch.db");
        db = EGODatabase::databaseWithPath(path);
        ASSERT_TRUE(db->executeUpdate(m_createTable));
    }

    // The names in t, joined by commas.
    QString names() const
    {
        return db
            ->executeQuery(QStringLiteral("SELECT group_concat(name, ',') AS all_names FROM "
                                          "(SELECT name FROM t ORDER BY %1)")
                               .arg(m_namesOrder))
            .rowAtIndex(0)
            .stringForColumn(QStringLiteral("all_names"));
    }

    QString path;
    std::shared_ptr<EGODatabase> db;

private:
    QString m_createTable;
    QString m_namesOrder;
};

} // namespace tavik::test
