#pragma once

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <memory>

namespace tavik {

// The column names of one result, shared by its rows so that a row stays
// readable on its own after the result is gone.
struct EGODatabaseColumns
{
    QStringList names;
    QStringList types;
    QHash<QString, int> indexByName; // first occurrence wins, as a linear search would
};

// One row of a query's answer: every value as text, NULL as "".
class EGODatabaseRow
{
public:
    static constexpr int NotFound = -1;

    EGODatabaseRow() = default;
    EGODatabaseRow(std::shared_ptr<const EGODatabaseColumns> columns, QStringList columnData);

    const QStringList &columnData() const { return m_columnData; }
    int columnIndexForName(const QString &name) const;

    // By name: a column the query did not name reads as "", 0, NO, 0.0 or an
    // invalid date.
    QString stringForColumn(const QString &name) const;
    int intForColumn(const QString &name) const;
    bool boolForColumn(const QString &name) const;
    qint64 longForColumn(const QString &name) const;
    double doubleForColumn(const QString &name) const;
    QDateTime dateForColumn(const QString &name) const;

    // By index: the index must lie inside the row.
    QString stringForColumnIndex(int index) const;
    int intForColumnIndex(int index) const;
    bool boolForColumnIndex(int index) const;
    qint64 longForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    QDateTime dateForColumnIndex(int index) const;

    // A stored date's text (seconds since 1970) as dateForColumnIndex reads it.
    static QDateTime dateFromText(QStringView text);

private:
    std::shared_ptr<const EGODatabaseColumns> m_columns;
    QStringList m_columnData;
};

} // namespace tavik
