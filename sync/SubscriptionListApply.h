#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/SidebarSyncCalls.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace tavik {

class Sidebar;
class SiteIcons;
class SyncContext;
class UserDefaults;

// Applies a subscription list of the service's, whichever pass or window
// action read it: the list is the service's word on what is subscribed.
// Feeds gone lose their unkept articles and their rows; feeds added are
// recorded (AddedFeeds) for their first items and get their FEEDS row and
// icon; every feed the list names is subscribed, whatever was recorded of it
// before; the engine's list becomes the list, and the list is kept in the
// account's archive as the one applied.
//
// What was added and what went is decided against the list last applied
// (the archive holds no other: a list read and refused leaves it as it was)
// with the window's own changes since: the feeds subscribed to in the
// window are in the engine's list, and those unsubscribed from are
// recorded in the store (UnsubscribedFeeds), so they count after a restart
// too. The folder table follows the list applied. One list is applied at a
// time, and only in the order the lists were asked for.
class SubscriptionListApply
{
public:
    SubscriptionListApply(SyncContext &context, SidebarSyncCalls calls, SiteIcons *siteIcons,
                          UserDefaults &defaults);

    // A list as read.
    struct AskedList
    {
        QString text;
        // The LocalStateChanges mark taken before it was asked for.
        quint64 mark = 0;
        // Its place in the order the lists were asked for
        // (ReadAhead::fetchArchivedList).
        quint64 order = 0;
    };
    // The service's list, asked for now (or as the calling thread's pass
    // read it ahead).
    AskedList askService() const;

    struct Applied
    {
        bool applied = false;
        QList<SubscriptionObjectPtr> subscriptions;
        QList<SubscriptionObjectPtr> added;
        // generation() once this list was applied.
        quint64 generation = 0;
    };
    // The feeds found added are loaded with `addedNumber` ids. Only a list
    // read whole that names a feed is the service's word: a reply that could
    // not be read (none, an error status, not the subscription list, broken
    // off, an entry naming no feed) or an empty list applies nothing. Nor
    // does a list asked for before the window changed the subscriptions (it
    // may not show that change, and would undo it), or before the list last
    // applied was asked for (it would undo what the service changed in
    // between).
    // `readingListFromStart`: the pass lists the whole reading list after
    // it (a first sync), which brings the items of every feed of a first
    // list; without it, a first list takes the feeds the store holds no
    // item of as added.
    Applied apply(const AskedList &list, const QString &addedNumber,
                  bool readingListFromStart = false);

    // A list read whole that its reader found equal to the one applied as
    // `generation`, which the store still follows: it counts as applied for
    // the order, so that a list asked for before it and landing later is
    // not applied over it. False (nothing taken) when another list was
    // applied since: the reader applies this one.
    bool takeAsApplied(const AskedList &list, quint64 generation);

    // The feeds the service files under `label`, from its list asked for
    // now; none when that list is not read whole or names no feed. The
    // window's own lists may lag behind the service (a feed unsubscribed or
    // filed elsewhere since), and a folder's move must name what the
    // service holds: it refuses a move naming a feed no longer subscribed
    // to, and a feed it files there that the move leaves out is left with
    // no folder once the old label goes.
    std::optional<QStringList> feedsFiledAtService(const QString &label) const;
    // The same with a list that never came (no connection, timed out) told
    // apart from one that came and did not read: the user is told which.
    struct FiledAtService
    {
        bool answered = false;
        std::optional<QStringList> feeds;
    };
    FiledAtService filedAtService(const QString &label) const;

    // Counts the lists applied, so that a reader can tell whether the list
    // it applied last is still the one the store follows.
    quint64 generation() const { return m_generation.load(); }

    // The archive key of the list applied.
    static inline const QString ArchiveKey = QStringLiteral("allSubscriptions");
    // Whether the text is in the form of the service's subscription list
    // (its list named "subscriptions"); not whether it reads whole.
    static bool isSubscriptionList(const QString &text);

private:
    // The feeds of the list last applied and of the engine's list; none when
    // no list was applied before and the engine's list is empty.
    std::optional<QSet<QString>> subscribedBefore() const;
    void dropGoneFeeds(const QSet<QString> &before, const QSet<QString> &fresh);
    static QList<SubscriptionObjectPtr>
    feedsWithoutItems(const QList<SubscriptionObjectPtr> &subscriptions);
    // Rows under Feeds for those of `feeds` that have none, and their icons.
    // Gives `feeds` their FEEDS rows (one each) and icons; with
    // `onlyUnlisted`, only those the sidebar has no row for.
    void showNewFeeds(const QList<SubscriptionObjectPtr> &feeds, bool onlyUnlisted);
    void onSidebar(const std::function<void(Sidebar &)> &change) const;

    SyncContext &m_context;
    SidebarSyncCalls m_calls;
    SiteIcons *m_siteIcons;
    UserDefaults &m_defaults;
    QMutex m_applyMutex;
    // The order of the list last applied (under the mutex).
    quint64 m_appliedOrder = 0;
    std::atomic<quint64> m_generation { 0 };
};

} // namespace tavik
