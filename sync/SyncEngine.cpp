#include "sync/SyncEngine.h"

#include "data/reader/GoogleConnector.h"
#include "platform/EventLoopWait.h"
#include "platform/UserDefaults.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/Sidebar.h"

namespace tavik {

SyncEngine::SyncEngine(GoogleConnector &connector, ShellPort &shell, ArticleListPort &articleList,
                       StatusPort &status, const Clock &clock, const ImageCodecPort *imageCodec)
    : m_context(connector, m_state, clock, shell, articleList, status)
    , m_handoff(m_context)
    , m_itemIds(m_context, m_handoff)
    , m_reconciliation(m_context, m_itemIds)
    , m_folderTags(m_context)
    , m_stateChanges(m_context, m_folderTags, m_reconciliation)
    , m_fullCycle(m_context, m_itemIds, m_folderTags, m_reconciliation, m_stateChanges)
    , m_progress(m_context)
    , m_refresh(m_context, m_itemIds, m_reconciliation, m_stateChanges, m_progress)
{
    m_context.queue = &m_queue;
    m_context.readAhead.setQueue(&m_queue);
    m_context.imgqueue = &m_imgqueue;
    if (imageCodec)
        m_siteIcons = std::make_unique<SiteIcons>(m_context, *imageCodec);
    makeSidebarParts();
    m_refresh.setUpdateSubscriptions([this] { m_resync->updateSubscriptions(); });
}

SidebarSyncCalls SyncEngine::sidebarSyncCalls() const
{
    SyncEngine *self = const_cast<SyncEngine *>(this);
    SidebarSyncCalls calls;
    calls.cacheAllFeedsInBackground = [self] { self->m_fullCycle.cacheAllFeedsInBackground(); };
    calls.unsubscribedFromFeedAtGoogle = &FolderTagEntries::unsubscribedFromFeedAtGoogle;
    calls.loadAllIDsFromGoogleSince
        = [self](const QString &since, const QString &forFeeds, const QString &number,
                 bool updateTimestamp, int initial) {
              return self->m_itemIds
                  .listIDsFromGoogleSince(since, forFeeds, number, updateTimestamp, initial)
                  .listing();
          };
    calls.loadArticlesForNonFetchedIDs = [self](const QStringList &ids, int initial) {
        self->m_itemIds.loadArticlesForNonFetchedIDs(ids, initial);
    };
    calls.cacheStateChangesInBackground
        = [self] { self->m_stateChanges.cacheStateChangesInBackground(); };
    // Both queues live as long as the engine; the sidebar build only sets
    // the image queue's width.
    calls.createOperationQueues = [self] { self->m_imgqueue.setMaxConcurrentOperationCount(10); };
    calls.rowActions = m_rowActions;
    calls.rowActionTarget = m_rowActionTarget;
    return calls;
}

void SyncEngine::makeSidebarParts()
{
    m_tree = std::make_unique<SidebarTreeBuilder>(m_context, sidebarSyncCalls(), m_siteIcons.get());
    m_resync
        = std::make_unique<SubscriptionResync>(m_context, sidebarSyncCalls(), m_siteIcons.get());
    m_fullCycle.setSubscriptionListApply(&m_resync->listApply());
}

void SyncEngine::setRowActions(const QHash<QString, SidebarAction> &actions, QObject *target)
{
    m_rowActions = actions;
    m_rowActionTarget = target;
    makeSidebarParts();
}

void SyncEngine::populateOutlineContentsWhenSignedIn()
{
    if (!UserDefaults::standardUserDefaults()
             .stringForKey(QStringLiteral("googleIDHash"))
             .isEmpty())
        m_tree->populateOutlineContents();
}

void SyncEngine::updateFaviconForEntry(const QString &feedId)
{
    if (m_siteIcons)
        m_siteIcons->updateFaviconForEntry(feedId);
}

SyncEngine::~SyncEngine()
{
    // Every part is still whole while its threads wind down; they may wait
    // for the main thread, which the stop serves meanwhile.
    m_context.threads.stopAndWait();
    // Queued operations may wait for the main thread as well; the queues'
    // own joins would not serve it. Each request has a deadline well inside
    // the wait.
    constexpr double OperationsEndWaitSeconds = 60;
    m_context.readAhead.stopReadsInFlight();
    m_context.readAhead.setQueue(nullptr);
    m_queue.cancelAllOperations();
    m_imgqueue.cancelAllOperations();
    EventLoopWait::until(
        [this] { return m_queue.operationCount() == 0 && m_imgqueue.operationCount() == 0; },
        OperationsEndWaitSeconds);
    for (NotificationCenter::ObserverToken token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
}

void SyncEngine::setSidebar(Sidebar *sidebar)
{
    m_context.sidebar = sidebar;
}

void SyncEngine::setImageCache(ImageCachePort *imageCache)
{
    m_context.imageCache = imageCache;
}

void SyncEngine::setPoster(const QVariant &poster)
{
    m_context.poster = poster;
}

void SyncEngine::registerObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.append(center.addObserver(
        QStringLiteral("addedNewArticles"), {},
        [this](const Notification &notification) { m_handoff.addedNewArticles(notification); }));
    m_observers.append(center.addObserver(QStringLiteral("addedNewArticlesOnStartup"), {},
                                          [this](const Notification &notification) {
                                              m_handoff.addedNewArticlesOnStartup(notification);
                                          }));
    m_observers.append(
        center.addObserver(QStringLiteral("eHint"), {}, [this](const Notification &notification) {
            m_handoff.showEHint(notification);
        }));
    m_observers.append(
        center.addObserver(UserDefaults::DidChangeNotification, {},
                           [this](const Notification &) { m_progress.userDefaultsChanged(); }));
    // The queues exist: the feed queue takes its width from the preference.
    m_progress.updateQueueConcurrency();
}

void SyncEngine::startTimerThreads()
{
    m_progress.updateTimer();
    m_refresh.unreadTimer();
    m_refresh.oAuthTimer();
}

int SyncEngine::getUnreadCountFromDB()
{
    return LocalUnreadQueries::getUnreadCountFromDB();
}

QList<ArticlePtr> SyncEngine::getLatestUnreadFromDB()
{
    return LocalUnreadQueries::getLatestUnreadFromDB();
}

QString SyncEngine::generateHashForString(const QString &text)
{
    return GoogleConnector::generateHashForString(text);
}

// The sidebar's build counts: its handover starts the cycle.
bool SyncEngine::isIdle() const
{
    return !m_state.isCachingAllInBackground.load() && !m_state.isUpdatingUnreadCount.load()
        && !m_state.isBuildingSidebar.load() && !m_fullCycle.isRunning();
}

} // namespace tavik
