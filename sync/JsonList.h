#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>
#include <QVariant>

namespace tavik {

// A list of values written as one JSON text, to be bound as one parameter
// and read back with json_each(): one statement for a list of thousands of
// ids instead of one per id, while no value of the list ever becomes part of
// the statement's text.
//
//   db.executeUpdate("INSERT INTO memdb.unreadIDs (postID) SELECT value FROM json_each(?)",
//                    { JsonList::ofStrings(postIDs) });
class JsonList
{
public:
    void add(qint64 number);
    // A null text is JSON null, which reads back as NULL.
    void add(QStringView text);

    // The JSON text as the statement's parameter (bound as UTF-8 text).
    QVariant parameter() const;

    static QVariant ofStrings(const QStringList &texts);

private:
    QByteArray m_json;
};

} // namespace tavik
