/*
 * Gives read access to the row a statement currently stands on: text columns are exposed as views
 * into SQLite's own UTF-8 buffers, valid until the next step. toRow copies every column into an
 * EGODatabaseRow that shares the column description.
 */
#include "data/store/EGODatabaseRawRow.h"

#include <sqlite3.h>

namespace tavik {

QByteArrayView EGODatabaseRawRow::utf8ForColumnIndex(int index) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    // The length after the text: it may convert the value.
    return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, index))
                 : QByteArrayView();
}

QString EGODatabaseRawRow::stringForColumnIndex(int index) const
{
    const QByteArrayView bytes = utf8ForColumnIndex(index);
    // A NULL column has a null view and reads as "", the same as empty text.
    return bytes.data() ? QString::fromUtf8(bytes.data(), bytes.size()) : QStringLiteral("");
}

EGODatabaseRow EGODatabaseRawRow::toRow() const
{
    // Every column is copied as text, one value per column name, in column order.
    const int columnCount = int(m_columns->names.size());
    QStringList values;
    values.reserve(columnCount);
    for (int i = 0; i < columnCount; ++i)
        values.append(stringForColumnIndex(i));
    return EGODatabaseRow(m_columns, std::move(values));
}

} // namespace tavik
