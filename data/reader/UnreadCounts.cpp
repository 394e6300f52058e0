#include "data/reader/UnreadCounts.h"

#include "data/parsers/ListReplyFallback.h"

namespace tavik {

const QString UnreadCounts::archiveKey = QStringLiteral("unreadCounts");

QString UnreadCounts::textForReply(const QByteArray &body, ListReplyArchive &archive)
{
    return ListReplyFallback::textForReply(body, archiveKey, archive);
}

} // namespace tavik
