#include "sync/UnsubscribedFeeds.h"

#include "data/store/SQLiteWrapper.h"
#include "sync/JsonList.h"

namespace tavik {

const QString UnsubscribedFeeds::Dropped
    = QStringLiteral("shared = 0 and like = 0 and favored = 0 and broadcastFriends = 0 and "
                     "recommendation = 0");

void UnsubscribedFeeds::record(const QString &streamId)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT OR IGNORE INTO unsubscribedFeeds (streamID) VALUES (?)"),
        { streamId });
}

QSet<QString> UnsubscribedFeeds::recorded()
{
    QSet<QString> streamIds;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT streamID FROM unsubscribedFeeds")))
        streamIds.insert(row.stringForColumnIndex(0));
    return streamIds;
}

void UnsubscribedFeeds::subscribedAgain(const QStringList &streamIds)
{
    if (streamIds.isEmpty())
        return;
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("DELETE FROM unsubscribedFeeds WHERE streamID IN (SELECT value FROM "
                       "json_each(?))"),
        { JsonList::ofStrings(streamIds) });
}

QSet<QString> UnsubscribedFeeds::dropItemsOf(const QStringList &postIDs)
{
    QSet<QString> dropped;
    if (postIDs.isEmpty())
        return dropped;
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("DELETE FROM articles WHERE postID IN (SELECT value FROM json_each(?)) AND "
                       "sourceID IN (SELECT streamID FROM unsubscribedFeeds) AND ")
            + Dropped + QStringLiteral(" RETURNING postID"),
        { JsonList::ofStrings(postIDs) });
    for (const EGODatabaseRow &row : result)
        dropped.insert(row.stringForColumnIndex(0));
    return dropped;
}

} // namespace tavik
