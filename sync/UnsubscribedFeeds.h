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
    // listing names every item those streams ever held, so it is made only
    // until then, not in every pass while a feed is unsubscribed from.
    // Answers the mark to hand to keptItemsListed, none when nothing is to
    // be listed.
    static std::optional<QString> keptItemsToList();
    // A listing found nothing missing; an unsubscribe recorded since it was
    // taken (`mark` no longer the one kept) has the next one list again.
    static void keptItemsListed(const std::optional<QString> &mark);
    static QSet<QString> recorded();
    // The feeds of `streamIds` are subscribed to (again).
    static void subscribedAgain(const QStringList &streamIds);
    // Deletes the articles of `postIDs` that belong to a recorded feed and
    // that its unsubscribe drops; answers their post ids. Run inside the
    // batch that stored them, after their flags are set.
    static QSet<QString> dropItemsOf(const QStringList &postIDs);
};

} // namespace tavik
