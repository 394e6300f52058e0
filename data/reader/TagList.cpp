#include "data/reader/TagList.h"

#include "data/parsers/ListReplyFallback.h"

namespace tavik {

const QString TagList::archiveKey = QStringLiteral("allTags");

QString TagList::textForReply(const QByteArray &body, ListReplyArchive &archive)
{
    return ListReplyFallback::textForReply(body, archiveKey, archive);
}

} // namespace tavik
