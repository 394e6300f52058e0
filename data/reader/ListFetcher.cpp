/*
 * Picks each list's read from a static table indexed by the enumerator's value, and hands that row
 * to the connector, or answers "" when no connector is set.
 */
#include "data/reader/ListFetcher.h"

#include "data/parsers/ListReplyFallback.h"
#include "data/reader/GoogleConnector.h"

namespace tavik {

const ArchivedListRead &ListFetcher::definition(List list)
{
    // In the order of the enumeration.
    static const ArchivedListRead table[] = {
        { .pathAndQuery = QStringLiteral("/reader/api/0/unread-count"),
          .archiveKey = QStringLiteral("unreadCounts"),
          .authExpiredHook = true },
        { .pathAndQuery = QStringLiteral("/reader/api/0/tag/list"),
          .archiveKey = QStringLiteral("allTags"),
          .emptyIsNoAnswer = true },
    };
    // UnreadCounts is row 0 and TagList row 1; a new enumerator needs its row at the same
    // position, since the index is not checked.
    return table[static_cast<int>(list)];
}

QString ListFetcher::textForReply(List list, const QByteArray &body, ListReplyArchive &archive)
{
    // The fallback receives only the row's archive key, not the rest of the definition.
    return ListReplyFallback::textForReply(body, definition(list).archiveKey, archive);
}

QString ListFetcher::fetch() const
{
    // The guarded pointer is read once, so the check and the call use the same client.
    GoogleConnector *const client = googcon();
    if (!client)
        return QStringLiteral("");
    return client->fetchArchivedList(definition(m_list));
}

} // namespace tavik
