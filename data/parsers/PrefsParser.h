#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// Reads the preference-stream reply for the folder order.
class PrefsParser
{
public:
    // The "subscription-ordering" value of the stream whose path is `node`
    // ("/state/com.google/root" for the top level, "/label/" + name for a
    // folder); "" when there is none or the reply cannot be read, which
    // includes a reply where any stream has fewer values than ids.
    QString parseXML(const QByteArray &utf8, const QString &node) const;
    QString parseXML(const QString &text, const QString &node) const
    {
        return parseXML(text.toUtf8(), node);
    }

    // A stream id without "user/<id>": "user/123/label/News" gives
    // "/label/News"; fewer than three parts give "".
    static QString nodePathForStreamId(const QString &streamId);
};

} // namespace tavik
