#include "sync/PeriodicRefresh.h"

#include "data/archives/WritesOnTheirWay.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/UnreadCounts.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/OperationQueue.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/PendingWrites.h"
#include "sync/ProgressStatus.h"
#include "sync/Reconciliation.h"
#include "sync/ShellPort.h"
#include "sync/Sidebar.h"
#include "sync/StampCover.h"
#include "sync/StateChangeSync.h"
#include "sync/SubscriptionResync.h"
#include "sync/SyncContext.h"
#include "sync/UnreadBadgeRules.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("PeriodicRefresh", text);
}

const QString CreatedFragment = QStringLiteral("s=user/-/state/com.google/created&");
const QString ReadingListFragment = QStringLiteral("s=user/-/state/com.google/reading-list&");
const QString NewIdsNumber = QStringLiteral("10000");
const QString FriendsNumber = QStringLiteral("500");

// Marks a running pass; a pass that finds it set returns at its guard.
class BusyFlag
{
public:
    explicit BusyFlag(std::atomic<bool> &flag)
        : m_flag(flag)
        , m_taken(!flag.exchange(true))
    { }
    ~BusyFlag()
    {
        if (m_taken)
            m_flag = false;
    }
    bool taken() const { return m_taken; }

private:
    std::atomic<bool> &m_flag;
    const bool m_taken;
};
} // namespace

namespace tavik {

PeriodicRefresh::PeriodicRefresh(SyncContext &context, ItemIdPipeline &itemIds,
                                 Reconciliation &reconciliation, StateChangeSync &stateChanges,
                                 ProgressStatus &status)
    : m_context(context)
    , m_itemIds(itemIds)
    , m_reconciliation(reconciliation)
    , m_stateChanges(stateChanges)
    , m_status(status)
{ }

PeriodicRefresh::~PeriodicRefresh()
{
    NotificationCenter::defaultCenter().removeObserver(m_fireObserver);
}

void PeriodicRefresh::setUpdateSubscriptions(std::function<void()> updateSubscriptions)
{
    m_updateSubscriptions = std::move(updateSubscriptions);
}

int PeriodicRefresh::syncIntervalMs()
{
    const double minutes
        = UserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("syncinterval"));
    return minutes > 0 ? int(minutes * 60 * 1000) : 2 * 60 * 1000;
}

bool PeriodicRefresh::unreadTimer()
{
    if (m_fireObserver == 0)
        m_fireObserver = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("fireunreadtimer"), {},
            [this](const Notification &notification) { fireUnreadTimer(notification); });
    ThreadRegistry &threads = ThreadRegistry::instance();
    // A second start replaces the timer's interval, as invalidating the old
    // timer and making a new one did.
    if (threads.setTimerInterval(TimerName, syncIntervalMs()))
        return true;
    return m_context.threads.startTimerThread(TimerName, syncIntervalMs(),
                                              [this] { updateUnreadCount(); });
}

void PeriodicRefresh::fireUnreadTimer(const Notification &)
{
    // Moving the fire date to now: one refresh at once, the next one a whole
    // interval later.
    ThreadRegistry &threads = ThreadRegistry::instance();
    if (threads.fireTimer(TimerName))
        threads.setTimerInterval(TimerName, syncIntervalMs());
}

bool PeriodicRefresh::oAuthTimer()
{
    ThreadRegistry &threads = ThreadRegistry::instance();
    if (threads.setTimerInterval(OAuthTimerName, OAuthIntervalMs))
        return true;
    return m_context.threads.startTimerThread(OAuthTimerName, OAuthIntervalMs,
                                              [this] { oAuthUpdate(); });
}

void PeriodicRefresh::oAuthUpdate()
{
    SignInProbe::run(m_context.googleconnector, SignInProbe::Purpose::TokenCheck);
}

void PeriodicRefresh::reloadFeedsManually()
{
    m_context.post(QStringLiteral("fireunreadtimer"));
}

void PeriodicRefresh::reloadButtonPressed()
{
    if (!m_context.state.isCurrentlyLoading.load()) {
        m_status.setReloadMenuItemEnabled(false);
        reloadFeedsManually();
    } else {
        // The running passes end at their next step, so that none goes on
        // past lists it never read and stamps over them.
        m_context.readAhead.stopPasses();
        if (m_context.queue)
            m_context.queue->cancelAllOperations();
    }
}

void PeriodicRefresh::updateUnreadCount()
{
    // Open before the sign-in probe: a stop pressed while the refresh starts
    // ends the probe's request and the refresh with it.
    const ReadAhead::Pass pass(m_context.readAhead);
    updateUnreadCountAuthentication(SignInProbe::authorise(m_context.googleconnector));
}

void PeriodicRefresh::updateUnreadCountAuthentication(
    const SignInProbe::Authorisation &authorisation)
{
    if (SignInProbe::complete(m_context.googleconnector, SignInProbe::Purpose::Refresh,
                              authorisation))
        updateUnreadCountAuthed();
}

bool PeriodicRefresh::isValidUnreadReply(const QString &reply)
{
    return !reply.isEmpty() && !reply.contains(QLatin1String("name=\"denied\""))
        && reply.startsWith(QLatin1String("<object><number name"));
}

void PeriodicRefresh::updateUnreadCountAuthed()
{
    SyncState &state = m_context.state;
    if (!m_context.googleconnector.getAuthentication() || state.isCachingAllInBackground.load())
        return;
    BusyFlag busy(state.isUpdatingUnreadCount);
    if (!busy.taken())
        return;
    const ReadAhead::Pass pass(m_context.readAhead);
    m_context.post(GoogleConnector::NetworkActivityStartNotification);
    replayQueuedWritesFirst();
    sendNewArticleListsAhead();
    // The pass ends by comparing the subscription lists with the last ones.
    if (m_updateSubscriptions) {
        const ReadAhead::ForStep forStep(m_context.readAhead, SubscriptionResyncStep);
        SubscriptionResync::sendListsAhead(m_context.readAhead);
    }
    const Counts counts = askUnreadCounts();
    const QString &reply = counts.reply;

    // A stopped pass ends at its next step.
    const auto goOn = [] { return !SyncContext::stopRequested(); };
    // A mark-all the service took marks what the service files under the
    // stream, the window what its rows show there, and the two part when
    // the rows are behind (a folder removed at the service keeps its row
    // until the next resync): counts the same as before it do not vouch
    // for the store, only the unread list does.
    const bool countsAsBefore
        = reply == state.unreadGoogleText() && !m_reconciliation.markedAllReadSinceItsList();
    if (goOn() && (!isValidUnreadReply(reply) || countsAsBefore)) {
        // The window counts the user's reads itself, also one the service
        // had counted already (made elsewhere, not yet brought in by the
        // throttled reconciliation): the same counts set the badges right,
        // once the service had every read the window counted.
        // Counts that hold every change of the window's set the badges
        // also when something other than a read moved them since the last
        // counts were applied (a row's badge set from counts read earlier):
        // the same counts would otherwise leave that badge for good, as a
        // full cycle sets none.
        if (isValidUnreadReply(reply) && counts.current && !counts.unreadPending
            && (counts.badgeEdits != m_badgeEditsApplied || !badgesShow(reply))) {
            refreshBadges(reply);
            m_badgeEditsApplied = counts.badgeEdits;
        }
        cacheForNewArticlesInBackground();
    } else if (goOn()) {
        if (!state.isCachingAllInBackground.load() && m_reconciliation.isDue()) {
            const ReadAhead::ForStep forStep(m_context.readAhead, ReconciliationStep);
            m_reconciliation.sendListsAhead(m_reconciliation.recommendationsDue());
        }
        // Counts older than a change in the window set no badge over it; not
        // remembered, the next pass's counts are applied as new.
        if (counts.current) {
            refreshBadges(reply);
            m_badgeEditsApplied = counts.badgeEdits;
        }
        if (goOn())
            cacheForNewArticlesInBackground();
        if (goOn())
            cacheChangesInBackground();
        if (state.numberOfUnread.load() >= UnreadBadgeRules::DatabaseThreshold)
            m_context.showReadingListCount(LocalUnreadQueries::getUnreadCountFromDB());
    }
    if (goOn())
        refreshLatestUnread();
    if (m_updateSubscriptions && goOn())
        updateSubscriptions(counts);
    // At the cap the reading list shows the store's count, and the resync
    // has just stored the items of the feeds it found added (or that an
    // earlier pass recorded and never loaded): a count taken before would
    // stand until the service's counts change, however long that takes.
    if (goOn() && state.numberOfUnread.load() >= UnreadBadgeRules::DatabaseThreshold)
        m_context.showReadingListCount(LocalUnreadQueries::getUnreadCountFromDB());
    // The counts may be in while what they stand for was never read (the
    // pass was stopped, or the last reconciliation's unread list never came:
    // offline, the counts are the ones kept from their last success): the
    // next pass takes them as new, and reconciles once the throttle lets it.
    // Kept, the same counts would pass for handled until they change again.
    if (!goOn() || m_reconciliation.unreadListMissed())
        state.setUnreadGoogleText(QString());
    m_context.post(GoogleConnector::NetworkActivityStopNotification);
}

PeriodicRefresh::Counts PeriodicRefresh::askUnreadCounts()
{
    Counts counts;
    for (int asked = 0; asked < CountsAsks; ++asked) {
        // Taken before the counts are asked for, in this order: a read the
        // window counted by then was written by then.
        const WritesOnTheirWay::ListRequest countsRequest;
        counts.badgeEdits = m_context.sidebar ? m_context.sidebar->localBadgeEdits() : 0;
        m_context.post(GoogleConnector::NetworkActivityStartNotification);
        counts.reply = UnreadCounts(&m_context.googleconnector).getUnreadCounts();
        m_context.post(GoogleConnector::NetworkActivityStopNotification);
        counts.current = !LocalStateChanges::anyChangeSince(countsRequest.mark());
        counts.unreadPending = PendingWrites::anyPendingSinceMark("unread", countsRequest.mark());
        if (counts.current || SyncContext::stopRequested())
            break;
    }
    return counts;
}

bool PeriodicRefresh::refreshBadges(const QString &reply)
{
    SyncState &state = m_context.state;
    state.setUnreadGoogleText(reply);
    UnreadParser parser;
    const QMap<QString, QString> counts = parser.parseXML(reply);
    state.setAllUnRead(counts);
    QStringList subscriptions;
    for (const SubscriptionObjectPtr &subscription : state.allSubscriptions())
        subscriptions.append(subscription->idname());
    const UnreadBadgeRules::Plan plan
        = UnreadBadgeRules::plan(counts, subscriptions, state.allLabels());
    state.numberOfUnread = plan.numberOfUnread;
    int databaseCount = -1;
    const auto storeCount = [&databaseCount] {
        if (databaseCount < 0)
            databaseCount = LocalUnreadQueries::getUnreadCountFromDB();
        return databaseCount;
    };
    for (const UnreadBadgeRules::Action &action : plan.actions) {
        switch (action.kind) {
        case UnreadBadgeRules::Action::Set:
            m_context.setBadge(action.key, action.count);
            break;
        case UnreadBadgeRules::Action::Unset:
            m_context.unsetBadge(action.key);
            break;
        case UnreadBadgeRules::Action::SetFromDatabase:
            m_context.setBadge(action.key, storeCount());
            break;
        }
    }
    m_context.showUnreadOnIconAndTitle(plan.shownFromDatabase ? storeCount() : plan.shown);
    return true;
}

bool PeriodicRefresh::badgesShow(const QString &reply) const
{
    const Sidebar *sidebar = m_context.sidebar;
    if (!sidebar)
        return true;
    QStringList subscriptions;
    for (const SubscriptionObjectPtr &subscription : m_context.state.allSubscriptions())
        subscriptions.append(subscription->idname());
    const UnreadBadgeRules::Plan plan = UnreadBadgeRules::plan(
        UnreadParser().parseXML(reply), subscriptions, m_context.state.allLabels());
    bool shown = true;
    MainThread::runSync([&] {
        for (const UnreadBadgeRules::Action &action : plan.actions) {
            const SidebarNodePtr node = sidebar->nodeForKey(action.key);
            if (!node)
                continue;
            // The store's count stands for the reading list above the cap.
            if (action.kind == UnreadBadgeRules::Action::Set
                && action.count <= Sidebar::MaximumBadge && action.count >= 1)
                shown = shown && node->hasBadge() && node->badgeValue() == action.count;
            else if (action.kind == UnreadBadgeRules::Action::Unset)
                shown = shown && !node->hasBadge();
        }
    });
    return shown;
}

QSet<QString> PeriodicRefresh::rowsShown(const QMap<QString, QString> &unread) const
{
    QSet<QString> shown;
    MainThread::runSync([&] {
        if (const Sidebar *sidebar = m_context.sidebar) {
            for (auto count = unread.cbegin(); count != unread.cend(); ++count) {
                if (sidebar->nodeForKey(count.key()))
                    shown.insert(count.key());
            }
        }
    });
    return shown;
}

void PeriodicRefresh::updateSubscriptions(const Counts &counts)
{
    SyncState &state = m_context.state;
    // Counts the badges do not show are left to the next pass.
    const auto countsShown = [&] {
        return isValidUnreadReply(counts.reply) && counts.reply == state.unreadGoogleText();
    };
    if (!countsShown()) {
        m_updateSubscriptions();
        return;
    }
    const QMap<QString, QString> unread = UnreadParser().parseXML(counts.reply);
    const QSet<QString> shownBefore = rowsShown(unread);
    m_updateSubscriptions();

    // The counts were applied before the resync made the rows of the feeds,
    // folders and tags it found new (a folder renamed at the service is a
    // new one, and so is a label that had no row as a tag), so their badges
    // went nowhere, and the next passes skip the same counts. Counts that a
    // read in the window has overtaken since are left to the next pass.
    const Sidebar *sidebar = m_context.sidebar;
    if (!countsShown() || (sidebar && sidebar->localBadgeEdits() != counts.badgeEdits))
        return;
    for (const QString &key : rowsShown(unread)) {
        if (!shownBefore.contains(key))
            m_context.setBadge(key, unread.value(key).toLongLong());
    }
}

void PeriodicRefresh::refreshLatestUnread()
{
    // The latest articles are shown, never written back: see the reconciliation.
    const QList<ArticlePtr> latest = LocalUnreadQueries::getLatestUnreadFromDB();
    m_context.state.setLatestUnreadArticles(latest);
    MainThread::runSync([this, &latest] { m_context.shell.setLatestUnreadArticles(latest); });
}

QString PeriodicRefresh::incrementalSince()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT info-%1 as info FROM info WHERE type = ?")
            .arg(IncrementalOverlapSeconds),
        { InfoStamps::LastArticlesIDRefresh });
    return result.count() == 0
        ? QString()
        : result.rowAtIndex(result.count() - 1).stringForColumn(QStringLiteral("info"));
}

// After the replay, so that the lists show the user's writes; the unread
// counts do not move the stamp they are asked from.
void PeriodicRefresh::sendNewArticleListsAhead()
{
    const QString since = incrementalSince();
    if (since.isEmpty() || since == QLatin1String("0"))
        return;
    ReadAhead &readAhead = m_context.readAhead;
    readAhead.sendIDsAhead(CreatedFragment, since, NewIdsNumber);
    readAhead.sendIDsAhead(ReadingListFragment, since, NewIdsNumber);
    m_itemIds.sendFriendsAhead(friendsSince(since), FriendsNumber);
}

// A cycle's items stamp may be taken well after its friends' list went out
// (at a step of its own, or when that list was read ahead): the shares made
// in between are in neither list, so the friends' own stamp bounds the
// overlap too.
QString PeriodicRefresh::friendsSince(const QString &itemsSince)
{
    const qint64 friends = InfoStamps::readOrZero(InfoStamps::LastFriendsShareRefresh).toLongLong();
    return QString::number(std::min(friends, itemsSince.toLongLong()));
}

void PeriodicRefresh::cacheForNewArticlesInBackground()
{
    const QString since = incrementalSince();
    if (since.isEmpty() || since == QLatin1String("0")) {
        // A new account is loaded by the full cycle, not from the beginning here.
        m_context.setCachingState(QString());
        return;
    }
    m_context.setCachingState(tr("Looking for articles"));
    // Both lists went out at the start of the pass, before the unread counts,
    // when they were read ahead: the stamp covers both.
    StampCover cover;
    const ItemIdPipeline::Listing created = m_itemIds.listIDsFromGoogleSince(
        since, CreatedFragment, NewIdsNumber, false, ItemIds::CreatedIncrementalPass, &cover);
    // The stamp the reading list writes is where both lists are asked from
    // next time: it moves only when the user's own items came whole too.
    const bool readingList
        = m_itemIds.loadAllIDsFromGoogleSince(since, ReadingListFragment, NewIdsNumber,
                                              created.answered, ItemIds::IncrementalPass, &cover);
    // Ids an earlier pass listed and did not load (it was stopped, or its
    // item requests failed) are loaded whatever this pass lists: the stamp
    // has moved past them.
    const bool load
        = created.result || readingList || ItemIdPipeline::hasWaitingIDs(ItemIds::IncrementalPass);
    // The friends' items are stored first; the new items' batches are on
    // their way meanwhile.
    if (load)
        m_itemIds.sendFirstBatchesAhead(ItemIds::IncrementalPass);
    m_context.setCachingState(tr("Loading shares"));
    m_itemIds.loadFriendsSharedArticlesFromGoogleSince(friendsSince(since), FriendsNumber);
    if (load) {
        m_context.setCachingState(tr("Loading articles"));
        m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
    }
    // Those a full cycle listed are shown as the cycle shows its own, not
    // announced as new.
    if (ItemIdPipeline::hasWaitingIDs(ItemIds::StartupPass) && !SyncContext::stopRequested()) {
        m_context.setCachingState(tr("Loading articles"));
        m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass);
    }
    m_context.setCachingState(QString());
}

void PeriodicRefresh::replayQueuedWritesFirst()
{
    // Otherwise the reconciliation mirrors the service's old state over the
    // user's change, and the replay then sends it to a store that lost it.
    m_stateChanges.checkForUnsendActions();
    m_context.setCachingState(QString());
}

void PeriodicRefresh::cacheChangesInBackground()
{
    if (!m_context.state.isCachingAllInBackground.load()) {
        m_context.setCachingState(tr("Updating unread"));
        m_reconciliation.updateUnreadChangesFromGoogle();
    }
    m_context.setCachingState(QString());
}

void PeriodicRefresh::updateSubscriptionsOnMainThread()
{
    m_context.post(QStringLiteral("fireunreadtimer"));
}

} // namespace tavik
