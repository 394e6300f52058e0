#include "sync/FullCacheCycle.h"

#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/LocalStateChanges.h"
#include "platform/MainThread.h"
#include "sync/AddedFeeds.h"
#include "sync/FolderTagEntries.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ItemIds.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/Reconciliation.h"
#include "sync/ShellPort.h"
#include "sync/SignInProbe.h"
#include "sync/StateChangeSync.h"
#include "sync/StreamEscaping.h"
#include "sync/SubscriptionListApply.h"
#include "sync/SyncContext.h"
#include "sync/UnsubscribedFeeds.h"

#include <QCoreApplication>
#include <QSet>
#include <functional>
#include <utility>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("FullCacheCycle", text);
}

const QString ReadingListFragment = QStringLiteral("s=user/-/state/com.google/reading-list&");
const QString CreatedFragment = QStringLiteral("s=user/-/state/com.google/created&");
const QString AddedNumber = QStringLiteral("200");
const QString FriendsNumber = QStringLiteral("500");
const QString FeedBatchNumber = QStringLiteral("50");
// How often the subscription list is asked for while the user changes the
// subscriptions in the window.
constexpr int SubscriptionListAsks = 3;
// As many as the star check asks for.
const QString OwnStreamsNumber = QStringLiteral("10000");
const QString OwnStreamsFragment = QStringLiteral(
    "s=user/-/state/com.google/broadcast&s=user/-/state/com.google/like&s=user/-/state/"
    "com.google/starred&");
} // namespace

namespace tavik {

FullCacheCycle::FullCacheCycle(SyncContext &context, ItemIdPipeline &itemIds,
                               FolderTagEntries &folderTags, Reconciliation &reconciliation,
                               StateChangeSync &stateChanges)
    : m_context(context)
    , m_itemIds(itemIds)
    , m_folderTags(folderTags)
    , m_reconciliation(reconciliation)
    , m_stateChanges(stateChanges)
{ }

bool FullCacheCycle::cacheAllFeedsInBackground()
{
    if (m_running.exchange(true))
        return false;
    // Taken before the worker runs: a stop pressed from now on ends this
    // cycle, one pressed earlier does not.
    const quint64 stops = m_context.readAhead.stopsPressed();
    const bool started = m_context.threads.startWorker(WorkerName, [this, stops] {
        runCycle(true, stops);
        m_running = false;
    });
    if (!started)
        m_running = false;
    return started;
}

void FullCacheCycle::cacheAllFeedsInBackgroundAuthed()
{
    runCycle(false, std::nullopt);
}

void FullCacheCycle::runCycle(bool probeFirst, std::optional<quint64> stopsWhenBegun)
{
    bool ran = false;
    bool stopped = false;
    {
        // Open before the sign-in probe, so that a stop pressed while the
        // cycle starts ends the probe's request and the cycle with it.
        const ReadAhead::Pass pass(m_context.readAhead, stopsWhenBegun);
        if (!probeFirst
            || SignInProbe::run(m_context.googleconnector, SignInProbe::Purpose::FullCycle)) {
            ran = true;
            m_context.state.isCachingAllInBackground = true;
            m_context.post(GoogleConnector::NetworkActivityStartNotification);
            runSteps();
        }
        stopped = pass.wasStopped();
    }
    if (ran)
        finish(stopped);
}

void FullCacheCycle::runSteps()
{
    m_stampListsWhole = true;
    const std::pair<Step, std::function<void()>> steps[] = {
        { SubscriptionsStep,
          [this] {
              // The reading list asks nothing of the subscription list: it
              // goes out beside it.
              ReadAhead &readAhead = m_context.readAhead;
              {
                  const ReadAhead::ForStep forStep(readAhead, ReadingListStep);
                  const ReadingListRequest readingList = readingListRequest();
                  readAhead.sendIDsAhead(ReadingListFragment, readingList.since,
                                         readingList.number);
                  readAhead.sendIDsAhead(CreatedFragment, QStringLiteral("0"), readingList.number);
                  readAhead.sendTokenAhead();
              }
              // With no write waiting to be replayed, none comes before the
              // reconciliation's lists, which the replay would otherwise hold
              // back; a write begun meanwhile has them asked again. The
              // lists whose step writes a stamp wait for the replay as
              // before: a stamp taken long after its list was read would
              // pass over what came in between.
              if (!writesWaitForReplay()) {
                  const ReadAhead::ForStep forStep(readAhead, ReconciliationStep);
                  m_reconciliation.sendListsAhead(false);
              }
              // A list older than a change of the user's is not applied over
              // it: the window's own list stands until the next pass asks.
              SubscriptionListApply::Applied applied;
              if (const auto asked = freshSubscriptions())
                  applied = m_listApply->apply(
                      *asked, AddedNumber,
                      InfoStamps::read(InfoStamps::LastArticlesIDRefresh).isEmpty());
              const QList<AddedFeeds::Feed> added = AddedFeeds::toLoad(
                  m_context.state.allSubscriptions(), applied.added, AddedNumber);
              for (const AddedFeeds::Feed &feed : added)
                  readAhead.sendIDsAhead(AddedFeeds::fragment(feed.streamId), QStringLiteral("0"),
                                         feed.number);
              // What a refresh or the window listed is in the store, shown
              // as new, before the cycle's lists queue it as the cycle's own
              // (the items of feeds gone from the account dropped as they
              // come).
              loadWaitingItems();
              m_addedListed = listAddedFeeds(added);
          } },
        { ReadingListStep,
          [this] {
              loadReadingList();
              // The added feeds' items are in: they were loaded with the
              // reading list's.
              if (!SyncContext::stopRequested())
                  AddedFeeds::settle(m_addedListed);
          } },
        { ReplayStep, [this] { replayQueuedWritesFirst(); } },
        { AfterReplayStep, [this] { sendAheadAfterReplay(); } },
        { ReconciliationStep,
          [this] {
              // The reconciliation runs now, the recommendations only at the end.
              SyncState &state = m_context.state;
              state.lastUpdateUnreadChangesFromGoogle = 0;
              const qint64 recommendations = state.lastUpdateRecommendationsFromGoogle.exchange(
                  m_context.clock.unixSeconds());
              m_reconciliation.updateUnreadChangesFromGoogle();
              // They were not loaded: a cycle that stops before its end leaves
              // them due as they were.
              state.lastUpdateRecommendationsFromGoogle = recommendations;
          } },
        { FirstBadgeStep, [this] { m_context.badgeCheck(); } },
        { FriendsStep, [this] { loadFriends(); } },
        { FolderTagStep,
          [this] {
              m_context.setCachingState(tr("Loading folders/tags"));
              loadFolderTagsEntries(m_context.state.allSubscriptions());
          } },
        { FirstItemsStep, [this] { loadArticles(); } },
        { FeedBatchStep,
          [this] {
              // The step after next loads items of its own (this one's ids
              // and the newest one, which it queues again).
              {
                  const ReadAhead::ForStep forStep(m_context.readAhead, LastItemsStep);
                  m_context.readAhead.sendTokenAhead();
              }
              loadFeedBatches();
              listKeptItemsOfUnsubscribedFeeds();
          } },
        { NewestIdStep,
          [this] {
              // Stamps "lastArticlesIDRefresh" for the next cycle and the
              // refresh; asked from the feed batches' stamp, so that a cycle
              // with nothing new leaves it where it was, and so does one
              // whose lists did not all come whole: the next pass asks
              // again for what they missed.
              m_itemIds.loadAllIDsFromGoogleSince(m_feedBatchSince, ReadingListFragment,
                                                  QStringLiteral("1"), m_stampListsWhole,
                                                  ItemIds::StartupPass, &m_feedBatchCover);
          } },
        { SecondBadgeStep, [this] { m_context.badgeCheck(); } },
        { LastItemsStep, [this] { loadArticles(); } },
        { StateChangeStep,
          [this] {
              m_context.setCachingState(tr("Updating labels"));
              // The last reconciliation loads the recommendations too.
              m_stateChanges.updateStateChangesFromGoogleSince(QStringLiteral("0"), [this] {
                  const ReadAhead::ForStep forStep(m_context.readAhead, LastReconciliationStep);
                  m_reconciliation.sendListsAhead(true);
              });
          } },
        { LastReconciliationStep,
          [this] {
              m_context.state.lastUpdateUnreadChangesFromGoogle = 0;
              m_context.state.lastUpdateRecommendationsFromGoogle = 0;
              m_reconciliation.updateUnreadChangesFromGoogle();
          } },
        { UnreadCountStep,
          [this] { MainThread::runSync([this] { setUnreadCountFromDBOnMain(); }); } },
    };
    for (const auto &[step, run] : steps) {
        if (SyncContext::stopRequested())
            return;
        m_context.readAhead.atStep(step);
        run();
    }
}

bool FullCacheCycle::writesWaitForReplay()
{
    return OfflineWriteQueue::pendingCount() > 0;
}

void FullCacheCycle::replayQueuedWritesFirst()
{
    // Before the first reconciliation: the user's writes reach the service
    // before its state is mirrored into the store.
    m_stateChanges.checkForUnsendActions();
}

// What the cycle lists later is sent ahead once the user's writes are out;
// the lists the cycle's own steps decide (folders, item batches) are sent
// where those steps have decided them. Each request is made as its step
// makes it: a step that asks differently (a stamp moved meanwhile) sends
// its own. Each goes out behind the reads of the steps before its own.
void FullCacheCycle::sendAheadAfterReplay()
{
    ReadAhead &readAhead = m_context.readAhead;
    if (readAhead.aheadWidth() == 0)
        return;
    {
        const ReadAhead::ForStep forStep(readAhead, ReconciliationStep);
        m_reconciliation.sendListsAhead(false);
    }
    {
        const ReadAhead::ForStep forStep(readAhead, FriendsStep);
        m_itemIds.sendFriendsAhead(InfoStamps::readOrZero(InfoStamps::LastFriendsShareRefresh),
                                   FriendsNumber);
    }
    const QString stamp = InfoStamps::read(InfoStamps::LastArticlesIDRefresh);
    const QString since = stamp.isEmpty() ? QStringLiteral("0") : stamp;
    {
        const ReadAhead::ForStep forStep(readAhead, FeedBatchStep);
        for (const FeedBatch &batch : feedBatches(subscriptionStreamIds(), stamp.isEmpty()))
            readAhead.sendIDsAhead(batch.fragment, since, FeedBatchNumber);
    }
    const ReadAhead::ForStep forStep(readAhead, NewestIdStep);
    readAhead.sendIDsAhead(ReadingListFragment, since, QStringLiteral("1"));
}

QStringList FullCacheCycle::subscriptionStreamIds() const
{
    QStringList streamIds;
    for (const SubscriptionObjectPtr &subscription : m_context.state.allSubscriptions())
        streamIds.append(subscription->idname());
    return streamIds;
}

void FullCacheCycle::finish(bool stopped)
{
    m_context.setCachingState(QString());
    m_context.state.isCachingAllInBackground = false;
    // A cycle the user stopped ends where it is: no refresh follows at once,
    // the timer's next one asks for what the cycle did not read.
    if (!stopped && !SyncContext::stopRequested()) {
        m_context.post(QStringLiteral("fireunreadtimer"));
        m_context.shell.cleanImageCache();
    }
    m_context.post(GoogleConnector::NetworkActivityStopNotification);
}

std::optional<SubscriptionListApply::AskedList> FullCacheCycle::freshSubscriptions() const
{
    if (!m_listApply)
        return std::nullopt;
    // A list asked for while the user changed the subscriptions in the
    // window may not show the change: applied, it would undo it.
    for (int asked = 0; asked < SubscriptionListAsks && !SyncContext::stopRequested(); ++asked) {
        SubscriptionListApply::AskedList list = m_listApply->askService();
        if (!LocalStateChanges::subscriptionsChangedSince(list.mark))
            return list;
    }
    return std::nullopt;
}

QList<QPair<QString, AddedFeeds::Listing>>
FullCacheCycle::listAddedFeeds(const QList<AddedFeeds::Feed> &added)
{
    QList<QPair<QString, AddedFeeds::Listing>> listed;
    for (const AddedFeeds::Feed &feed : added) {
        if (SyncContext::stopRequested())
            break;
        const ItemIdPipeline::Listing listing = m_itemIds.listIDsFromGoogleSince(
            QStringLiteral("0"), AddedFeeds::fragment(feed.streamId), feed.number, false,
            ItemIds::StartupPass);
        listed.append({ feed.streamId, listing.listing() });
    }
    return listed;
}

void FullCacheCycle::loadWaitingItems()
{
    // Those a cycle listed wait for the reading list's load, a step on,
    // which loads every id of theirs whatever the list names. Loaded here,
    // they would be queued again by the reading list, which names them all
    // when a cycle stopped before its stamp (a first sync above all), and
    // asked for twice.
    if (ItemIdPipeline::hasWaitingIDs(ItemIds::IncrementalPass) && !SyncContext::stopRequested()) {
        m_context.setCachingState(tr("Loading articles"));
        m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
    }
}

FullCacheCycle::ReadingListRequest FullCacheCycle::readingListRequest()
{
    const QString stamp = InfoStamps::read(InfoStamps::LastArticlesIDRefresh);
    if (stamp.isEmpty())
        return { QStringLiteral("0"), QStringLiteral("2500") };
    return { stamp, QStringLiteral("10000") };
}

void FullCacheCycle::loadReadingList()
{
    const ReadingListRequest request = readingListRequest();
    m_context.setCachingState(tr("Looking for articles"));
    // The refresh asks for both lists from the stamp this cycle writes. A
    // first sync's reading list that names nothing vouches for nothing
    // either: an account's whole list is not empty but for a service's
    // glitch, and past a stamp its items would never be listed again.
    const ItemIdPipeline::Listing listing = m_itemIds.listIDsFromGoogleSince(
        request.since, ReadingListFragment, request.number, false, ItemIds::StartupPass);
    const bool readingList
        = listing.answered && (request.since != QLatin1String("0") || listing.result);
    const bool created = m_itemIds
                             .listIDsFromGoogleSince(QStringLiteral("0"), CreatedFragment,
                                                     request.number, false, ItemIds::CreatedPass)
                             .answered;
    m_stampListsWhole = m_stampListsWhole && readingList && created;
    m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass);
}

void FullCacheCycle::loadArticles()
{
    m_context.setCachingState(tr("Loading articles"));
    m_itemIds.loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass);
}

void FullCacheCycle::loadFriends()
{
    const QString since = InfoStamps::readOrZero(InfoStamps::LastFriendsShareRefresh);
    m_context.setCachingState(tr("Loading shares"));
    m_itemIds.loadFriendsSharedArticlesFromGoogleSince(since, FriendsNumber);
}

QList<FullCacheCycle::FeedBatch> FullCacheCycle::feedBatches(const QStringList &streamIds,
                                                             bool leadWithOwnStreams)
{
    QList<FeedBatch> batches;
    QString fragment = leadWithOwnStreams ? OwnStreamsFragment : QString();
    int counter = 0;
    for (int i = 0; i < streamIds.size(); ++i) {
        const QString &streamId = streamIds.at(i);
        if (streamId.startsWith(QLatin1String("feed/")))
            fragment += QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(streamId));
        if (counter >= 11) {
            batches.append({ fragment, i + 1 });
            fragment.clear();
            counter = 0;
        }
        ++counter;
    }
    batches.append({ fragment, 0 });
    return batches;
}

void FullCacheCycle::loadFeedBatches()
{
    const QString stamp = InfoStamps::read(InfoStamps::LastArticlesIDRefresh);
    const QString since = stamp.isEmpty() ? QStringLiteral("0") : stamp;
    m_feedBatchSince = since;
    m_feedBatchCover = {};
    const QStringList streamIds = subscriptionStreamIds();
    const QList<FeedBatch> batches = feedBatches(streamIds, stamp.isEmpty());
    for (const FeedBatch &batch : batches) {
        if (SyncContext::stopRequested())
            return;
        m_context.setCachingState(
            batch.position > 0
                ? tr("Checking feeds (%1/%2)").arg(batch.position).arg(streamIds.size())
                : tr("Checking feeds"));
        const bool listed
            = m_itemIds
                  .listIDsFromGoogleSince(since, batch.fragment, FeedBatchNumber, false,
                                          ItemIds::FeedBatchPass, &m_feedBatchCover)
                  .answered;
        // A request that names no stream lists nothing the stamp covers.
        if (!batch.fragment.isEmpty())
            m_stampListsWhole = m_stampListsWhole && listed;
    }
}

void FullCacheCycle::listKeptItemsOfUnsubscribedFeeds()
{
    // Without a feed unsubscribed from, the reading list names every item
    // the user's own streams hold.
    const std::optional<UnsubscribedFeeds::KeptItemsListing> listing
        = UnsubscribedFeeds::keptItemsToList();
    if (SyncContext::stopRequested() || !listing)
        return;
    const qint64 now = m_context.clock.unixSeconds();
    StampCover cover;
    const ItemIdPipeline::Queued queued = m_itemIds.queueItemsNotStored(
        listing->since, OwnStreamsFragment, OwnStreamsNumber, &cover);
    if (queued.whole && queued.missing == 0 && !SyncContext::stopRequested())
        UnsubscribedFeeds::keptItemsListed(*listing, cover.stampAt(now));
}

void FullCacheCycle::setUnreadCountFromDBOnMain()
{
    if (m_context.getBadge(SyncContext::ReadingList) < 1000)
        return;
    const int count = LocalUnreadQueries::getUnreadCountFromDB();
    m_context.setBadge(SyncContext::AllUnread, count);
    m_context.setBadge(SyncContext::ReadingList, count);
    m_context.shell.showUnreadOnIconAndTitle(count);
}

void FullCacheCycle::loadFolderTagsEntries(const QList<SubscriptionObjectPtr> &subscriptions)
{
    m_folderTags.loadFolderTagsEntries(subscriptions);
}

bool FullCacheCycle::unsubscribedFromFeedAtGoogle(const QString &streamId)
{
    return FolderTagEntries::unsubscribedFromFeedAtGoogle(streamId);
}

} // namespace tavik
