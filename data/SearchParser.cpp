/*
 * Turns XML object-list replies into Qt lists: parseXML gathers the text of each item's "number"
 * child, and parseLikers builds one Liker per item from its first user id, its display name and
 * its location. Both walk the items that objectListItems yields, in document order.
 */
#include "data/SearchParser.h"

#include "data/ObjectListReply.h"

namespace tavik {

namespace {

// "" rather than null, so a missing piece reads like an empty one.
QString textOrEmpty(const XmlElement &element)
{
    return element ? element.text() : QStringLiteral("");
}

} // namespace

QStringList SearchParser::parseXML(const QByteArray &utf8) const
{
    QStringList ids;
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    for (const XmlElement &result : objectListItems(document)) {
        const XmlElement id = result.firstChild("number");
        // Items without a "number" child are skipped, so the list can be shorter than the reply.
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
        // Missing pieces become "" through textOrEmpty, so every item yields a Liker.
        likers.append({
            textOrEmpty(person.firstChildWhere("list", "name", "userIds").firstChild("string")),
            textOrEmpty(person.firstChildWhere("string", "name", "displayName")),
            textOrEmpty(person.firstChildWhere("string", "name", "location")),
        });
    }
    return likers;
}

} // namespace tavik
