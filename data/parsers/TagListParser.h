#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavik {

// Orders the tag-list reply by the folder-order preference: `sortString` is a
// run of 8-character sort ids. Tags named there come first, in its order; the
// rest follow in reply order. When the string names none of them, all tags
// come in plain ascending order of their ids.
class TagListParser
{
public:
    QStringList parseXML(const QByteArray &utf8, const QString &sortString);
    QStringList parseXML(const QString &text, const QString &sortString)
    {
        return parseXML(text.toUtf8(), sortString);
    }

    const QStringList &objects() const { return m_objects; }

private:
    QStringList m_objects;
};

} // namespace tavik
