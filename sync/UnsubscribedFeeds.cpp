#include "sync/UnsubscribedFeeds.h"

#include "data/store/SQLiteWrapper.h"
#include "sync/JsonList.h"

namespace tavik {

const QString UnsubscribedFeeds::Dropped
    = QStringLiteral("shared = 0 and like = 0 and favored = 0 and broadcastFriends = 0 and "
                     "recommendation = 0");

namespace {
// A count of the unsubscribes recorded in the `info` table, "0" once their
// kept items were found stored. A store that has no such row lists them.
const QString KeptItemsUnlisted = QStringLiteral("unsubscribedKeptItemsUnlisted");
// When the last listing that found every kept item stored was asked (Unix
// seconds); the next one lists what came to the user's own streams since.
const QString KeptItemsListedAt = QStringLiteral("unsubscribedKeptItemsListedAt");
const QString Listed = QStringLiteral("0");
} // namespace

void UnsubscribedFeeds::record(const QString &streamId)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    db.executeUpdate(
        QStringLiteral("INSERT OR IGNORE INTO unsubscribedFeeds (streamID) VALUES (?)"),
        { streamId });
    db.executeUpdate(QStringLiteral("INSERT INTO info (info,type) VALUES ('1',?) ON CONFLICT "
                                    "(type) DO UPDATE SET info = info + 1"),
                     { KeptItemsUnlisted });
}

std::optional<UnsubscribedFeeds::KeptItemsListing> UnsubscribedFeeds::keptItemsToList()
{
    if (recorded().isEmpty())
        return std::nullopt;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    const auto info = [&db](const QString &type) {
        const EGODatabaseResult result
            = db.executeQuery(QStringLiteral("SELECT info FROM info WHERE type = ?"), { type });
        return result.count() == 0 ? QString() : result.rowAtIndex(0).stringForColumnIndex(0);
    };
    const QString mark = info(KeptItemsUnlisted);
    if (mark != Listed)
        return KeptItemsListing { QStringLiteral("0"), mark };
    const QString listedAt = info(KeptItemsListedAt);
    return KeptItemsListing { listedAt.isEmpty() ? QStringLiteral("0") : listedAt, mark };
}

void UnsubscribedFeeds::keptItemsListed(const KeptItemsListing &listing, qint64 askedAt)
{
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    if (listing.mark.isEmpty())
        db.executeUpdate(QStringLiteral("INSERT OR IGNORE INTO info (info,type) VALUES ('0',?)"),
                         { KeptItemsUnlisted });
    else
        db.executeUpdate(QStringLiteral("UPDATE info SET info = '0' WHERE type = ? AND info = ?"),
                         { KeptItemsUnlisted, listing.mark });
    db.executeUpdate(
        QStringLiteral("INSERT INTO info (info,type) SELECT ?,? WHERE EXISTS (SELECT 1 FROM info "
                       "WHERE type = ? AND info = '0') ON CONFLICT (type) DO UPDATE SET info = "
                       "excluded.info"),
        { QString::number(askedAt), KeptItemsListedAt, KeptItemsUnlisted });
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
