#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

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
    static QSet<QString> recorded();
    // The feeds of `streamIds` are subscribed to (again).
    static void subscribedAgain(const QStringList &streamIds);
    // Deletes the articles of `postIDs` that belong to a recorded feed and
    // that its unsubscribe drops; answers their post ids. Run inside the
    // batch that stored them, after their flags are set.
    static QSet<QString> dropItemsOf(const QStringList &postIDs);
};

} // namespace tavik
