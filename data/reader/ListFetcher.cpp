#include "data/reader/ListFetcher.h"

#include "data/parsers/ListReplyFallback.h"
#include "data/reader/GoogleConnector.h"

namespace tavik {

const ListFetcher::Definition &ListFetcher::definition(List list)
{
    // In the order of the enumeration.
    static const Definition table[] = {
        { List::UnreadCounts, QStringLiteral("/reader/api/0/unread-count"),
          QStringLiteral("unreadCounts"), true },
        { List::TagList, QStringLiteral("/reader/api/0/tag/list"), QStringLiteral("allTags"),
          false },
    };
    return table[static_cast<int>(list)];
}

ArchivedListRead ListFetcher::read(List list)
{
    const Definition &row = definition(list);
    return { row.pathAndQuery, row.archiveKey, row.authExpiredHook, false, ReplyKind::List };
}

QString ListFetcher::textForReply(List list, const QByteArray &body, ListReplyArchive &archive)
{
    return ListReplyFallback::textForReply(body, definition(list).archiveKey, archive);
}

QString ListFetcher::fetch() const
{
    GoogleConnector *const client = googcon();
    if (!client)
        return QStringLiteral("");
    return client->fetchArchivedList(read(m_list));
}

} // namespace tavik
