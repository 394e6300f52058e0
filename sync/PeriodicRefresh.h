#pragma once

#include "platform/NotificationCenter.h"
#include "sync/SignInProbe.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <functional>

namespace tavik {

class ItemIdPipeline;
class ProgressStatus;
class Reconciliation;
class StateChangeSync;
class SyncContext;

// Between full cycles: every "syncinterval" minutes the unread counts, the
// badges, new items, unread state and the subscriptions are refreshed on the
// refresh timer's thread; every 15 minutes the sign-in is probed on a timer
// thread of its own.
class PeriodicRefresh
{
public:
    PeriodicRefresh(SyncContext &context, ItemIdPipeline &itemIds, Reconciliation &reconciliation,
                    StateChangeSync &stateChanges, ProgressStatus &status);
    ~PeriodicRefresh();

    // The subscription resync that ends every pass.
    void setUpdateSubscriptions(std::function<void()> updateSubscriptions);

    // Starts the refresh timer (or, when it runs, restarts its interval) and
    // observes "fireunreadtimer".
    bool unreadTimer();
    void fireUnreadTimer(const Notification &notification);
    bool oAuthTimer();
    void oAuthUpdate();
    void reloadFeedsManually();
    void reloadButtonPressed();
    // One refresh: the sign-in probe, then the pass.
    void updateUnreadCount();
    void updateUnreadCountAuthentication(const SignInProbe::Authorisation &authorisation);
    void updateUnreadCountAuthed();
    void cacheForNewArticlesInBackground();
    void cacheChangesInBackground();
    // The user's queued writes reach the service before its state is read
    // back; without the wait of the state-change pass.
    void replayQueuedWritesFirst();
    void updateSubscriptionsOnMainThread();

    // Whether an unread-count reply may be used.
    static bool isValidUnreadReply(const QString &reply);
    // "syncinterval" minutes (a float) in milliseconds.
    static int syncIntervalMs();

    static inline const QString TimerName = QStringLiteral("unreadtimer");
    static inline const QString OAuthTimerName = QStringLiteral("oauthtimer");
    static constexpr int OAuthIntervalMs = 900 * 1000;
    static constexpr int IncrementalOverlapSeconds = 7;

private:
    // Where the pass uses what it reads ahead: the new articles (the pass's
    // own step) first, the reconciliation's lists next, the subscription
    // lists at its end.
    enum Step {
        NewArticlesStep,
        ReconciliationStep,
        SubscriptionResyncStep,
    };

    // The "lastArticlesIDRefresh" stamp less the overlap; "" when none.
    static QString incrementalSince();
    // Where the friends' shares are asked from: the earlier of their own
    // stamp and the items' (`itemsSince`, the overlap taken off).
    static QString friendsSince(const QString &itemsSince);
    void sendNewArticleListsAhead();
    // The unread counts, asked for again while the user changes something
    // in the window (or a write of theirs is on its way) as they come.
    struct Counts
    {
        QString reply;
        // The window's badge edits (Sidebar::localBadgeEdits) when asked for.
        quint64 badgeEdits = 0;
        // No change in the window since they were asked for: they may set
        // the badges.
        bool current = false;
        // A read or unread write queued, on its way or delivered since.
        bool unreadPending = false;
    };
    static constexpr int CountsAsks = 3;
    Counts askUnreadCounts();
    bool refreshBadges(const QString &reply);
    // Whether every row the counts name shows the badge they give it.
    bool badgesShow(const QString &reply) const;
    // The resync at the pass's end, and the badges of the rows it made.
    void updateSubscriptions(const Counts &counts);
    // Those of the keys of `unread` that have a row.
    QSet<QString> rowsShown(const QMap<QString, QString> &unread) const;
    void refreshLatestUnread();

    SyncContext &m_context;
    ItemIdPipeline &m_itemIds;
    Reconciliation &m_reconciliation;
    StateChangeSync &m_stateChanges;
    ProgressStatus &m_status;
    std::function<void()> m_updateSubscriptions;
    NotificationCenter::ObserverToken m_fireObserver = 0;
    // The window's own badge edits (Sidebar::localBadgeEdits) that the counts
    // last applied had seen; one pass at a time reads and sets it.
    quint64 m_badgeEditsApplied = 0;
};

} // namespace tavik
