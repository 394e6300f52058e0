#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

namespace tavik {

// A list of rows written as one JSON text, to be bound as one parameter and
// read back with json_each() (and json_extract() for the columns of a row):
// one statement for a list of thousands of ids instead of one per id, while
// no value of the list ever becomes part of the statement's text.
//
//   JsonRows rows;
//   rows.beginRow(); rows.add(genericID); rows.add(atomicID);
//   db.executeUpdate("... SELECT json_extract(value,'$[0]'), ... FROM json_each(?)",
//                    { rows.parameter() });
class JsonRows
{
public:
    // A row of several columns; values added without one form a flat list.
    void beginRow();
    void add(qint64 number);
    void add(bool value);
    // A null text is JSON null, which reads back as NULL.
    void add(QStringView text);

    // The JSON text as the statement's parameter (bound as UTF-8 text).
    QVariant parameter() const;

    // A flat list of texts.
    static QVariant ofStrings(const QStringList &texts);

private:
    void separate();

    QByteArray m_json;
    bool m_inRow = false;
    bool m_rowEmpty = true;
};

} // namespace tavik
