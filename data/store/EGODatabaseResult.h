#pragma once

#include "data/store/EGODatabaseRow.h"

#include <QList>
#include <QString>
#include <memory>

namespace tavik {

// The whole answer of one statement, read eagerly while the connection was
// locked. A value: copying shares the rows.
class EGODatabaseResult
{
public:
    EGODatabaseResult();

    int errorCode() const { return m_errorCode; }
    void setErrorCode(int code) { m_errorCode = code; }
    // Null when there was no error.
    const QString &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &message) { m_errorMessage = message; }

    const QStringList &columnNames() const { return m_columns->names; }
    const QStringList &columnTypes() const { return m_columns->types; }
    void setColumns(QStringList names, QStringList types);
    std::shared_ptr<const EGODatabaseColumns> columns() const { return m_columns; }

    const QList<EGODatabaseRow> &rows() const { return m_rows; }
    void addRow(EGODatabaseRow row) { m_rows.append(std::move(row)); }
    EGODatabaseRow rowAtIndex(qsizetype index) const { return m_rows.value(index); }
    qsizetype count() const { return m_rows.size(); }

    // Callers iterate a result directly.
    QList<EGODatabaseRow>::const_iterator begin() const { return m_rows.cbegin(); }
    QList<EGODatabaseRow>::const_iterator end() const { return m_rows.cend(); }

private:
    int m_errorCode = 0;
    QString m_errorMessage;
    std::shared_ptr<EGODatabaseColumns> m_columns;
    QList<EGODatabaseRow> m_rows;
};

} // namespace tavik
