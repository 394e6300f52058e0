#include "data/parsers/ListReplyFallback.h"

#include "data/parsers/XmlDocument.h"

namespace tavik {

bool ListReplyFallback::isGoodReply(const QByteArray &body)
{
    return body.startsWith("<object><") && XmlDocument::readsWhole(body);
}

bool ListReplyFallback::namesNothing(const QByteArray &body)
{
    const qsizetype list = body.indexOf("<list");
    return list < 0 || body.indexOf("<object", list) < 0;
}

QString ListReplyFallback::textForReply(const QByteArray &body, const QString &key,
                                        ListReplyArchive &archive, bool keep)
{
    // Bytes that are not UTF-8 read as U+FFFD, as the parsers read them.
    if (isGoodReply(body)) {
        const QString text = QString::fromUtf8(body);
        if (keep)
            archive.storeReply(key, text);
        return text;
    }
    // The list kept by the one who applies it is read from the archive
    // there; answered here, it would pass for the service's word.
    if (!keep)
        return QStringLiteral("");
    const QString archived = archive.loadReply(key);
    return archived.isNull() ? QStringLiteral("") : archived;
}

} // namespace tavik
