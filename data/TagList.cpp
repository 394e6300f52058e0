/*
 * Answers the tag list fetch by handing its body to ListReplyFallback under the archive key
 * "allTags".
 */
#include "data/TagList.h"

#include "data/ListReplyFallback.h"

namespace tavik {

const QString TagList::archiveKey = QStringLiteral("allTags");

QString TagList::textForReply(const QByteArray &body, ListReplyArchive &archive)
{
    return ListReplyFallback::textForReply(body, archiveKey, archive);
}

} // namespace tavik
