#include "data/parsers/PrefsParser.h"

#include "data/parsers/XmlDocument.h"

#include <QStringList>

namespace tavik {

namespace {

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
            // Ids and values pair up by position. A stream with more ids than
            // values has lost the link between the two, and nothing says the
            // others kept it: the whole reply is distrusted, whichever stream
            // was asked for, and the folders keep their default order.
            const QStringList ids = stringsNamed(stream, "id");
            const QStringList values = stringsNamed(stream, "value");
            if (ids.size() > values.size())
                return QStringLiteral("");
            if (nodePathForStreamId(stream.attribute("name")) != node)
                continue;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                if (ids.at(i) == QLatin1String("subscription-ordering"))
                    answer = values.at(i);
            }
        }
    }
    return answer;
}

} // namespace tavik
