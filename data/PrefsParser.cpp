/*
 * Finds the subscription-ordering preference of one stream in an XML preferences reply. Each
 * stream's name is turned into a node path and compared with the requested node. The stream's id
 * and value strings are then paired by position.
 */
#include "data/PrefsParser.h"

#include "data/XmlDocument.h"

#include <QStringList>

namespace tavik {

namespace {

// Gathers, in document order, the text of every "string" child with the given name attribute
// across all "object" children of the stream.
QStringList stringsNamed(const XmlElement &stream, const char *name)
{
    QStringList values;
    for (const XmlElement &pref : stream.children("object")) {
        for (const XmlElement &value : pref.childrenWhere("string", "name", name))
            values.append(value.text());
    }
    return values;
}

} // namespace

QString PrefsParser::nodePathForStreamId(const QString &streamId)
{
    // Drops the first two segments: "user/-/label/News" gives "/label/News", and an id with two or
    // fewer segments gives an empty path.
    const QStringList parts = streamId.split(QLatin1Char('/'));
    QString path;
    for (qsizetype i = 2; i < parts.size(); ++i)
        path += QLatin1Char('/') + parts.at(i);
    return path;
}

QString PrefsParser::parseXML(const QByteArray &utf8, const QString &node) const
{
    QString answer = QStringLiteral("");
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    const XmlElement root = document.documentElement();
    if (!root.hasName("object"))
        return answer;
    for (const XmlElement &group : root.children("object")) {
        for (const XmlElement &stream : group.children()) {
            if (nodePathForStreamId(stream.attribute("name")) != node)
                continue;
            // Ids and values pair up by position; a stream with more ids than
            // values is malformed and nothing of the reply is trusted.
            const QStringList ids = stringsNamed(stream, "id");
            const QStringList values = stringsNamed(stream, "value");
            // More values than ids is tolerated; the extra values are ignored.
            if (ids.size() > values.size())
                return QStringLiteral("");
            for (qsizetype i = 0; i < ids.size(); ++i) {
                // If several matching streams carry this id, the last one read wins.
                if (ids.at(i) == QLatin1String("subscription-ordering"))
                    answer = values.at(i);
            }
        }
    }
    return answer;
}

} // namespace tavik
