#include "data/parsers/ListReplyFallback.h"

namespace tavik {

bool ListReplyFallback::isGoodReply(const QString &text)
{
    return text.startsWith(QLatin1String("<object><"));
}

QString ListReplyFallback::textForReply(const QByteArray &body, const QString &key,
                                        ListReplyArchive &archive, bool keep)
{
    if (!body.isEmpty() && body.isValidUtf8()) {
        const QString text = QString::fromUtf8(body);
        if (isGoodReply(text)) {
            if (keep)
                archive.storeReply(key, text);
            return text;
        }
    }
    // The list kept by the one who applies it is read from the archive
    // there; answered here, it would pass for the service's word.
    if (!keep)
        return QStringLiteral("");
    const QString archived = archive.loadReply(key);
    return archived.isNull() ? QStringLiteral("") : archived;
}

} // namespace tavik
