/*
 * Keeps, in the addedFeeds table, the added feeds still waiting for their older items: one row per
 * stream id, with the number of ids to ask for and a count of empty listings. record adds or
 * raises rows in a transaction that also tells UnsubscribedFeeds the feeds are back. toLoad reads
 * the rows against the current subscriptions, and settle and forget delete them once listings
 * arrive. Lists of stream ids reach SQL as one JSON array, expanded by json_each.
 */
#include "sync/AddedFeeds.h"

#include "data/store/SQLiteWrapper.h"
#include "sync/JsonList.h"
#include "sync/StreamEscaping.h"
#include "sync/UnsubscribedFeeds.h"

#include <QSet>

namespace tavik {

void AddedFeeds::record(const QList<SubscriptionObjectPtr> &subscriptions, const QString &number)
{
    QStringList streamIds;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        streamIds.append(subscription->idname());
    record(streamIds, number);
}

void AddedFeeds::record(const QStringList &streamIds, const QString &number)
{
    // An empty list returns before a transaction is opened.
    if (streamIds.isEmpty())
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    // Subscribed to again: their items stay from now on.
    UnsubscribedFeeds::subscribedAgain(streamIds);
    // On a duplicate stream id the larger number wins: a row at 20 recorded with 50 becomes 50,
    // and recorded with 10 stays 20; text that is not a number binds as 0.
    for (const QString &streamId : streamIds)
        db.executeUpdate(QStringLiteral("INSERT INTO addedFeeds (streamID, number) VALUES (?,?) "
                                        "ON CONFLICT (streamID) DO UPDATE SET number = "
                                        "max(number, excluded.number)"),
                         { streamId, number.toLongLong() });
}

void AddedFeeds::settle(const QList<QPair<QString, Listing>> &listed)
{
    QStringList withIds;
    QStringList empty;
    for (const auto &[streamId, listing] : listed) {
        // Failed listings fall into neither list, so their rows stay as they were.
        if (listing == Listing::WithIds)
            withIds.append(streamId);
        else if (listing == Listing::Empty)
            empty.append(streamId);
    }
    if (withIds.isEmpty() && empty.isEmpty())
        return;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    auto batch = db.transaction();
    // The deletes and updates below share the one transaction opened above.
    forget(withIds);
    if (empty.isEmpty())
        return;
    db.executeUpdate(QStringLiteral("UPDATE addedFeeds SET emptyListings = emptyListings + 1 "
                                    "WHERE streamID IN (SELECT value FROM json_each(?))"),
                     { JsonList::ofStrings(empty) });
    // The delete covers every row, not just this pass's; a feed that came back empty in three
    // passes is dropped.
    db.executeUpdate(QStringLiteral("DELETE FROM addedFeeds WHERE emptyListings >= ?"),
                     { MostEmptyListings });
}

QStringList AddedFeeds::recorded()
{
    QStringList streamIds;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT streamID FROM addedFeeds ORDER BY rowid")))
        streamIds.append(row.stringForColumnIndex(0));
    return streamIds;
}

QList<AddedFeeds::Feed> AddedFeeds::toLoad(const QList<SubscriptionObjectPtr> &subscriptions,
                                           const QList<SubscriptionObjectPtr> &added,
                                           const QString &number)
{
    // An unreadable subscription list returns before the table is read, so no row is forgotten.
    if (subscriptions.isEmpty())
        return {};
    QSet<QString> subscribed;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        subscribed.insert(subscription->idname());
    QList<Feed> feeds;
    QSet<QString> recorded;
    QStringList gone;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT streamID, number FROM addedFeeds ORDER BY rowid"))) {
        const QString streamId = row.stringForColumn(QStringLiteral("streamID"));
        recorded.insert(streamId);
        if (subscribed.contains(streamId))
            feeds.append({ streamId, row.stringForColumn(QStringLiteral("number")) });
        else
            gone.append(streamId);
    }
    forget(gone);
    for (const SubscriptionObjectPtr &subscription : added) {
        // Already recorded feeds, including those just forgotten, are skipped; of the rest, only
        // those still subscribed are added with the given number.
        if (!recorded.contains(subscription->idname())
            && subscribed.contains(subscription->idname()))
            feeds.append({ subscription->idname(), number });
    }
    return feeds;
}

void AddedFeeds::forget(const QStringList &streamIds)
{
    if (streamIds.isEmpty())
        return;
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("DELETE FROM addedFeeds WHERE streamID IN (SELECT value FROM json_each(?))"),
        { JsonList::ofStrings(streamIds) });
}

QString AddedFeeds::fragment(const QString &streamId)
{
    return QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(streamId));
}

} // namespace tavik
