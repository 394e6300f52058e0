#include "data/parsers/SearchParser.h"

#include "data/parsers/ObjectListReply.h"

namespace tavik {

QStringList SearchParser::parseXML(const QByteArray &utf8) const
{
    QStringList ids;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &result : objectListItems(document)) {
        const XmlElement id = result.firstChild("number");
        if (id)
            ids.append(id.text());
    }
    return ids;
}

QList<Liker> SearchParser::parseLikers(const QByteArray &utf8) const
{
    QList<Liker> likers;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &person : objectListItems(document)) {
        likers.append({
            person.firstChildWhere("list", "name", "userIds").firstChild("string").textOrEmpty(),
            person.firstChildWhere("string", "name", "displayName").textOrEmpty(),
            person.firstChildWhere("string", "name", "location").textOrEmpty(),
        });
    }
    return likers;
}

} // namespace tavik
