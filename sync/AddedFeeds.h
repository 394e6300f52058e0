#pragma once

#include "data/records/SubscriptionObject.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavik {

// The feeds found added at the service whose first items are not yet in the
// store, kept in the store itself. A pass finds a feed added by comparing
// subscription lists, and the list it compares with is replaced (and its
// reply archived) as soon as the new one is read: a pass that stops or
// fails before the feed's items are stored would leave no trace of the
// feed being new, and its older items would never be asked for. So a feed
// is recorded before its ids are asked for and forgotten only once its ids
// are stored and its items loaded; every pass that compares subscription
// lists loads the recorded feeds first.
class AddedFeeds
{
public:
    AddedFeeds() = delete;

    struct Feed
    {
        QString streamId;
        // How many of its ids to ask for, from its beginning.
        QString number;
    };

    // What a feed's id list came to.
    enum class Listing {
        // No list read whole: it failed, broke off or was a page of another kind.
        Failed,
        // A list read whole that names no id.
        Empty,
        WithIds,
    };
    // An empty list reads exactly as a glitch of the service's does, and a
    // feed the service has only just taken may have no items yet: one is
    // no answer. A few passes apart (minutes between refreshes) a glitch has
    // passed and the service has crawled the feed; a feed whose list is
    // still empty then has nothing older to load, and listing it on would
    // cost a request every pass for good.
    static constexpr int MostEmptyListings = 3;

    // Records `subscriptions` as added, to be loaded with `number` ids; a
    // feed already recorded keeps the larger number.
    static void record(const QList<SubscriptionObjectPtr> &subscriptions, const QString &number);
    static void record(const QStringList &streamIds, const QString &number);
    // The feeds to load: the recorded ones, in the order they were recorded,
    // then those of `added` the store could not take, with `number`. Those
    // that are no longer in `subscriptions` are forgotten: their items would
    // be dropped again. An empty `subscriptions` (a list that could not be
    // read) leaves them all recorded and answers none.
    static QList<Feed> toLoad(const QList<SubscriptionObjectPtr> &subscriptions,
                              const QList<SubscriptionObjectPtr> &added, const QString &number);
    static void forget(const QStringList &streamIds);
    // After a pass loaded the items its lists brought: a feed whose list
    // brought ids is forgotten; one whose list came empty is kept for the
    // next pass, until it has come empty in MostEmptyListings passes; one
    // whose list failed is kept as it was.
    static void settle(const QList<QPair<QString, Listing>> &listed);
    // The feeds recorded, in the order they were recorded.
    static QStringList recorded();
    // The ids request of one feed: "s=<the escaped stream id>&".
    static QString fragment(const QString &streamId);
};

} // namespace tavik
