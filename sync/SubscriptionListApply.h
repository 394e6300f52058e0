#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/SidebarSyncCalls.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>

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
// too. One list is applied at a time.
class SubscriptionListApply
{
public:
    SubscriptionListApply(SyncContext &context, SidebarSyncCalls calls, SiteIcons *siteIcons,
                          UserDefaults &defaults);

    struct Applied
    {
        bool applied = false;
        QList<SubscriptionObjectPtr> subscriptions;
        QList<SubscriptionObjectPtr> added;
        // generation() once this list was applied.
        quint64 generation = 0;
    };
    // `text` as read, asked for at the LocalStateChanges mark `asked`; the
    // feeds found added are loaded with `addedNumber` ids. Nothing is
    // applied when the text names no subscription (the read failed), or when
    // the window changed the subscriptions since `asked`: the list may not
    // show that change, and would undo it.
    Applied apply(const QString &text, quint64 asked, const QString &addedNumber);

    // Counts the lists applied, so that a reader can tell whether the list
    // it applied last is still the one the store follows.
    quint64 generation() const { return m_generation.load(); }

    // The archive key of the list applied.
    static inline const QString ArchiveKey = QStringLiteral("allSubscriptions");
    static bool isSubscriptionList(const QString &text);

private:
    // The feeds of the list last applied and of the engine's list.
    QSet<QString> subscribedBefore() const;
    void dropGoneFeeds(const QSet<QString> &before, const QSet<QString> &fresh);
    void showAddedFeeds(const QList<SubscriptionObjectPtr> &added);
    void onSidebar(const std::function<void(Sidebar &)> &change) const;

    SyncContext &m_context;
    SidebarSyncCalls m_calls;
    SiteIcons *m_siteIcons;
    UserDefaults &m_defaults;
    QMutex m_applyMutex;
    std::atomic<quint64> m_generation { 0 };
};

} // namespace tavik
