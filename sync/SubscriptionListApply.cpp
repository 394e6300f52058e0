#include "sync/SubscriptionListApply.h"

#include "data/archives/ListReplyArchive.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/LocalStateChanges.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sync/AddedFeeds.h"
#include "sync/FolderTagEntries.h"
#include "sync/JsonList.h"
#include "sync/ReadAhead.h"
#include "sync/Sidebar.h"
#include "sync/SiteIcons.h"
#include "sync/SyncContext.h"
#include "sync/UnsubscribedFeeds.h"

namespace tavik {

namespace {

const QString Feeds = QStringLiteral("2");

QSet<QString> idsOf(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QSet<QString> ids;
    ids.reserve(subscriptions.size());
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        ids.insert(subscription->idname());
    return ids;
}

} // namespace

SubscriptionListApply::SubscriptionListApply(SyncContext &context, SidebarSyncCalls calls,
                                             SiteIcons *siteIcons, UserDefaults &defaults)
    : m_context(context)
    , m_calls(std::move(calls))
    , m_siteIcons(siteIcons)
    , m_defaults(defaults)
{ }

bool SubscriptionListApply::isSubscriptionList(const QString &text)
{
    // The list's own name: another list of the service's (the tag list, one
    // answered in its place) read as this one would drop every feed.
    static const QLatin1String Start("<object><list name=\"subscriptions\"");
    if (!text.startsWith(Start) || text.size() == Start.size())
        return false;
    const QChar next = text.at(Start.size());
    return next == QLatin1Char('>') || next == QLatin1Char('/');
}

SubscriptionListApply::AskedList SubscriptionListApply::askService() const
{
    AskedList list;
    list.mark = LocalStateChanges::mark();
    list.text = m_context.readAhead.fetchArchivedList(GoogleConnector::subscriptionListRead(),
                                                      &list.order);
    return list;
}

SubscriptionListApply::Applied SubscriptionListApply::apply(const AskedList &list,
                                                            const QString &addedNumber,
                                                            bool readingListFromStart)
{
    QMutexLocker locker(&m_applyMutex);
    // Passes and the window ask on their own threads, and a reply may come
    // long after it was asked for: one asked for before the list applied
    // would bring back the feeds removed since and drop those added.
    if (!isSubscriptionList(list.text) || list.order < m_appliedOrder
        || LocalStateChanges::subscriptionsChangedSince(list.mark))
        return {};
    SubscriptionParser::Reading reading = SubscriptionParser().read(list.text);
    // The service's empty list is the same text it sends when a glitch
    // hides every feed: applied, it would drop every feed, and the next list
    // would bring each back with its newest items only. A feed set that
    // really went to zero stays until a list names a feed.
    if (!reading.whole || reading.subscriptions.isEmpty())
        return {};
    Applied applied;
    applied.applied = true;
    applied.subscriptions = std::move(reading.subscriptions);

    // The feeds gone leave the folder table, and the table follows the new
    // list, before any pass may rebuild it from the list this one replaces.
    QMutexLocker tableLocker(&FolderTagEntries::folderTableMutex());
    const std::optional<QSet<QString>> before = subscribedBefore();
    const QSet<QString> fresh = idsOf(applied.subscriptions);
    // Without a list before it (the first one) there is nothing to find
    // added against. A pass that lists the reading list from its start
    // next brings every feed's items; any other lists only what came since
    // its stamp, or nothing without one, so the feeds the store holds no
    // item of are taken as added: a feed subscribed to elsewhere since the
    // stamp (or in an account whose first lists were empty) would otherwise
    // never have its older items.
    if (!before && !readingListFromStart)
        applied.added = feedsWithoutItems(applied.subscriptions);
    if (before) {
        // A feed unsubscribed from in the window before a restart is still
        // in the kept list, and so in the sidebar built from it: it goes
        // again as any other feed gone.
        dropGoneFeeds(*before, fresh);
        // Unsubscribed from since (here before a restart, too): a list that
        // names one again has it subscribed again elsewhere.
        QSet<QString> stillSubscribed = *before;
        stillSubscribed.subtract(UnsubscribedFeeds::recorded());
        for (const SubscriptionObjectPtr &feed : std::as_const(applied.subscriptions)) {
            if (!stillSubscribed.contains(feed->idname()))
                applied.added.append(feed);
        }
    }
    // Before the list is kept as applied, and so before anything may stop
    // the pass: the next pass finds them recorded, not by comparing lists.
    AddedFeeds::record(applied.added, addedNumber);
    UnsubscribedFeeds::subscribedAgain(QStringList(fresh.cbegin(), fresh.cend()));
    // A feed dropped as gone lost its folder rows, and one back must find
    // them again: the full cycle rebuilds the table only when the list
    // differs from the one it was built from, which a feed gone and back
    // leaves as it was.
    FolderTagEntries::rebuildFolderTable(applied.subscriptions);
    m_context.state.setAllSubscriptionsSaved(applied.subscriptions);
    m_context.state.setAllSubscriptions(applied.subscriptions);
    tableLocker.unlock();
    if (const auto archive = m_context.googleconnector.listReplyArchive())
        archive->storeReply(ArchiveKey, list.text);
    m_appliedOrder = list.order;
    applied.generation = ++m_generation;
    // The sidebar built before the first list was built from none when
    // that list could not be read: the first one applied builds its rows.
    // The rows the sidebar built at the start have their icons already.
    if (before)
        showNewFeeds(applied.added, false);
    else
        showNewFeeds(applied.subscriptions, true);
    return applied;
}

std::optional<QStringList> SubscriptionListApply::feedsFiledAtService(const QString &label) const
{
    return filedAtService(label).feeds;
}

SubscriptionListApply::FiledAtService
SubscriptionListApply::filedAtService(const QString &label) const
{
    constexpr int HttpStatusOk = 200;
    const ListReply reply
        = m_context.googleconnector.fetchListReply(GoogleConnector::subscriptionListRead());
    FiledAtService filed { reply.answered, std::nullopt };
    if (!reply.answered || reply.statusCode != HttpStatusOk)
        return filed;
    const QString text = QString::fromUtf8(reply.body);
    if (!isSubscriptionList(text))
        return filed;
    const SubscriptionParser::Reading reading = SubscriptionParser().read(text);
    if (!reading.whole || reading.subscriptions.isEmpty())
        return filed;
    QStringList feeds;
    for (const SubscriptionObjectPtr &subscription : reading.subscriptions) {
        if (subscription->cats().contains(label))
            feeds.append(subscription->idname());
    }
    filed.feeds = feeds;
    return filed;
}

bool SubscriptionListApply::takeAsApplied(const AskedList &list, quint64 generation)
{
    QMutexLocker locker(&m_applyMutex);
    if (m_generation.load() != generation)
        return false;
    m_appliedOrder = std::max(m_appliedOrder, list.order);
    return true;
}

QList<SubscriptionObjectPtr>
SubscriptionListApply::feedsWithoutItems(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QStringList streamIds;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        streamIds.append(subscription->idname());
    // A friend's share is stored whether the feed is subscribed to or not:
    // it tells nothing of the feed's own items.
    QSet<QString> withItems;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT DISTINCT sourceID FROM articles WHERE recommendation = 0 AND "
                            "broadcastFriends = 0 AND sourceID IN (SELECT value FROM "
                            "json_each(?))"),
             { JsonList::ofStrings(streamIds) }))
        withItems.insert(row.stringForColumnIndex(0));
    QList<SubscriptionObjectPtr> without;
    for (const SubscriptionObjectPtr &subscription : subscriptions) {
        if (!withItems.contains(subscription->idname()))
            without.append(subscription);
    }
    return without;
}

std::optional<QSet<QString>> SubscriptionListApply::subscribedBefore() const
{
    std::optional<QSet<QString>> before;
    if (const auto archive = m_context.googleconnector.listReplyArchive()) {
        const QString kept = archive->loadReply(ArchiveKey);
        // An empty list too, as an earlier version kept it: the feeds it
        // dropped are added again by the next one.
        if (isSubscriptionList(kept))
            before = idsOf(SubscriptionParser().parseXML(kept));
    }
    // The engine's list holds the feeds subscribed to in the window since;
    // at the start it is the kept list.
    const QSet<QString> engine = idsOf(m_context.state.allSubscriptions());
    if (!engine.isEmpty()) {
        if (!before)
            before.emplace();
        before->unite(engine);
    }
    return before;
}

void SubscriptionListApply::dropGoneFeeds(const QSet<QString> &before, const QSet<QString> &fresh)
{
    for (const QString &gone : before) {
        if (fresh.contains(gone))
            continue;
        if (m_calls.unsubscribedFromFeedAtGoogle)
            m_calls.unsubscribedFromFeedAtGoogle(gone);
        // Out of its folders too: the feed is no longer in the account.
        onSidebar([&](Sidebar &sidebar) { sidebar.removeItemFromEveryParent(gone); });
    }
}

void SubscriptionListApply::showNewFeeds(const QList<SubscriptionObjectPtr> &feeds,
                                         bool onlyUnlisted)
{
    if (feeds.isEmpty())
        return;
    const bool showFeeds = m_defaults.boolForKey(QStringLiteral("sidebaritems2"));
    QList<SubscriptionObjectPtr> shown;
    onSidebar([&](Sidebar &sidebar) {
        // A second row under the same parent would show the feed twice.
        QSet<QString> listed;
        for (const SidebarNodePtr &node : sidebar.getChildrenForNode(Feeds))
            listed.insert(node->nodeKey());
        for (const SubscriptionObjectPtr &feed : feeds) {
            const bool unlisted = !listed.contains(feed->idname());
            if (onlyUnlisted && !unlisted)
                continue;
            if (showFeeds && unlisted)
                sidebar.addChild(
                    Feeds, feed->idname(), feed->title(),
                    SidebarIcon::resource(QStringLiteral("rss"), QStringLiteral("png")),
                    m_calls.rowAction(QStringLiteral("buttonPres:")), m_calls.rowActionTarget);
            sidebar.setParent(Feeds, feed->idname());
            shown.append(feed);
        }
    });
    if (!m_siteIcons || shown.isEmpty())
        return;
    // The rows of a whole list get their icons as the start's do, one feed
    // after another on one worker; the feeds added queue for their own.
    if (onlyUnlisted) {
        m_siteIcons->startUpdateFavicons(shown);
        return;
    }
    m_siteIcons->updateFaviconsForEntries(shown);
}

void SubscriptionListApply::onSidebar(const std::function<void(Sidebar &)> &change) const
{
    MainThread::runSync([this, &change] {
        if (Sidebar *sidebar = m_context.sidebar)
            change(*sidebar);
    });
}

} // namespace tavik
