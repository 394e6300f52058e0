/*
 * Reads typed values out of a row that keeps every value as text, finding a named column through
 * the column table it shares with its result. Each by-name accessor looks the index up with
 * columnIndexForName and answers a zero value on NotFound; otherwise it defers to the by-index
 * accessor, which converts the text through StringValues. Dates are kept as seconds since 1970.
 */
#include "data/store/EGODatabaseRow.h"

#include "platform/StringValues.h"

#include <cmath>

namespace tavik {

EGODatabaseRow::EGODatabaseRow(std::shared_ptr<const EGODatabaseColumns> columns,
                               QStringList columnData)
    : m_columns(std::move(columns))
    , m_columnData(std::move(columnData))
{ }

int EGODatabaseRow::columnIndexForName(const QString &name) const
{
    // A default-constructed row has no column table, so every name misses on it.
    if (!m_columns)
        return NotFound;
    return m_columns->indexByName.value(name, NotFound);
}

QString EGODatabaseRow::stringForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? QStringLiteral("") : stringForColumnIndex(index);
}

int EGODatabaseRow::intForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? 0 : intForColumnIndex(index);
}

bool EGODatabaseRow::boolForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? false : boolForColumnIndex(index);
}

qint64 EGODatabaseRow::longForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? 0 : longForColumnIndex(index);
}

double EGODatabaseRow::doubleForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? 0.0 : doubleForColumnIndex(index);
}

QDateTime EGODatabaseRow::dateForColumn(const QString &name) const
{
    const int index = columnIndexForName(name);
    return index == NotFound ? QDateTime() : dateForColumnIndex(index);
}

QString EGODatabaseRow::stringForColumnIndex(int index) const
{
    // QList::value answers a default QString for an index outside the list, so a bad index reads
    // as an empty value instead of failing.
    return m_columnData.value(index);
}

int EGODatabaseRow::intForColumnIndex(int index) const
{
    return StringValues::intValue(m_columnData.value(index));
}

bool EGODatabaseRow::boolForColumnIndex(int index) const
{
    // Any nonzero integer reads as true, not just 1.
    return intForColumnIndex(index) != 0;
}

qint64 EGODatabaseRow::longForColumnIndex(int index) const
{
    return StringValues::longLongValue(m_columnData.value(index));
}

double EGODatabaseRow::doubleForColumnIndex(int index) const
{
    return StringValues::doubleValue(m_columnData.value(index));
}

QDateTime EGODatabaseRow::dateForColumnIndex(int index) const
{
    return dateFromText(m_columnData.value(index));
}

QDateTime EGODatabaseRow::dateFromText(QStringView text)
{
    // The seconds are scaled to milliseconds and rounded to the nearest one: "12.3456" gives
    // 12345.6, which becomes 12346 ms after the epoch, in UTC.
    const double seconds = StringValues::doubleValue(text);
    // Dates are stored as seconds since 1970; millisecond precision is what
    // the stored text form carries.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace tavik
