#pragma once

#include "data/store/EGODatabaseRow.h"

#include <QByteArrayView>
#include <functional>

struct sqlite3_stmt;

namespace tavik {

// A row of a statement while it is being stepped: each column's text as
// SQLite holds it, UTF-8, read without a copy. Valid only until the visitor
// it was handed to returns; a caller that keeps a row takes toRow().
class EGODatabaseRawRow
{
public:
    EGODatabaseRawRow(sqlite3_stmt *statement,
                      const std::shared_ptr<const EGODatabaseColumns> &columns)
        : m_statement(statement)
        , m_columns(columns)
    { }

    const std::shared_ptr<const EGODatabaseColumns> &columns() const { return m_columns; }
    int columnIndexForName(const QString &name) const
    {
        return m_columns->indexByName.value(name, EGODatabaseRow::NotFound);
    }

    // A null view for NULL; the index must lie inside the row.
    QByteArrayView utf8ForColumnIndex(int index) const;
    // As EGODatabaseRow reads the column: NULL, or a column the query did
    // not name, as "".
    QString stringForColumnIndex(int index) const;
    QString stringForColumn(const QString &name) const
    {
        const int index = columnIndexForName(name);
        return index == EGODatabaseRow::NotFound ? QStringLiteral("") : stringForColumnIndex(index);
    }
    // The row as executeQuery keeps it.
    EGODatabaseRow toRow() const;

private:
    sqlite3_stmt *m_statement;
    const std::shared_ptr<const EGODatabaseColumns> &m_columns;
};

// Handed each row in turn, while the connection is locked: it must not run
// statements itself.
using EGODatabaseRowVisitor = std::function<void(const EGODatabaseRawRow &row)>;

} // namespace tavik
