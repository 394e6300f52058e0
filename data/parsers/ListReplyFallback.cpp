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
    const QString archived = archive.loadReply(key);
    return archived.isNull() ? QStringLiteral("") : archived;
}

} // namespace tavik
