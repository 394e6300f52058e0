#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tavik {

// Reads the unread-count reply: stream id (feed, label or state) to its count
// as decimal text. The result is built afresh by every parse and stays
// readable as unreadDict() until the next one.
class UnreadParser
{
public:
    QMap<QString, QString> parseXML(const QByteArray &utf8);
    QMap<QString, QString> parseXML(const QString &text) { return parseXML(text.toUtf8()); }

    const QMap<QString, QString> &unreadDict() const { return m_unreadDict; }

private:
    QMap<QString, QString> m_unreadDict;
};

} // namespace tavik
