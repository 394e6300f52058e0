#include "data/parsers/UnreadParser.h"

#include "data/parsers/ObjectListReply.h"

namespace tavik {

QMap<QString, QString> UnreadParser::parseXML(const QByteArray &utf8)
{
    m_unreadDict.clear();
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &entry : objectListItems(document)) {
        const XmlElement id = entry.firstChildWhere("string", "name", "id");
        const XmlElement count = entry.firstChildWhere("number", "name", "count");
        if (!id || !count)
            break;
        // A stream listed twice keeps its later count.
        m_unreadDict.insert(id.text(), count.text());
    }
    return m_unreadDict;
}

} // namespace tavik
