#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// The feeds unsubscribed from, in the window or at the service, kept in the
// store until they are subscribed to again: in the window, or named by a
// subscription list of the service's that is applied. Ids of their items may have been
// listed before the unsubscribe and still wait for their items (the pass that
// listed them was stopped, or its items request failed): a later pass that
// loads them drops them again as the unsubscribe dropped the feed's stored
// items, keeping only those it keeps (starred, shared, liked, friends').
class UnsubscribedFeeds
{
public:
    UnsubscribedFeeds() = delete;

    // Which of a feed's articles an unsubscribe drops: the condition that
    // follows "sourceID = ? AND".
    static const QString Dropped;

    static void record(const QString &streamId);
    // The starred, liked and shared items an unsubscribe kept may be missing
    // from the store (no pass listed them before it) until a listing of the
    // user's own streams, read whole, finds each of them stored: such a
    // listing names every item those streams ever held, so it is made from
    // the beginning only until then, not in every pass while a feed is
    // unsubscribed from. From then on it is made since the last listing that
    // found nothing missing: a star, like or share made since on an item of
    // such a feed (in the window or elsewhere) is named by no other list.
    // None while no feed is unsubscribed from.
    struct KeptItemsListing
    {
        QString since;
        // What keptItemsListed compares with the unsubscribes recorded.
        QString mark;
    };
    static std::optional<KeptItemsListing> keptItemsToList();
    // `listing`, asked at `askedAt` (Unix seconds), found nothing missing;
    // an unsubscribe recorded since it was taken has the next one list from
    // the beginning again.
    static void keptItemsListed(const KeptItemsListing &listing, qint64 askedAt);
    static QSet<QString> recorded();
    // The feeds of `streamIds` are subscribed to (again).
    static void subscribedAgain(const QStringList &streamIds);
    // Deletes the articles of `postIDs` that belong to a recorded feed and
    // that its unsubscribe drops; answers their post ids. Run inside the
    // batch that stored them, after their flags are set.
    static QSet<QString> dropItemsOf(const QStringList &postIDs);
};

} // namespace tavik
