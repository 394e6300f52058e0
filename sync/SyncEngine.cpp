#include "sync/SyncEngine.h"

#include "data/reader/GoogleConnector.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/Sidebar.h"

namespace tavik {

SyncEngine::SyncEngine(GoogleConnector &connector, ShellPort &shell, ArticleListPort &articleList,
                       StatusPort &status, const Clock &clock)
    : m_context(connector, m_state, clock, shell, articleList, status)
    , m_handoff(m_context)
    , m_itemIds(m_context, m_handoff)
    , m_reconciliation(m_context, m_itemIds)
    , m_folderTags(m_context)
    , m_stateChanges(m_context, m_folderTags, m_reconciliation)
    , m_fullCycle(m_context, m_itemIds, m_folderTags, m_reconciliation, m_stateChanges)
    , m_progress(m_context)
    , m_refresh(m_context, m_itemIds, m_reconciliation, m_progress)
{
    m_context.queue = &m_queue;
    m_context.imgqueue = &m_imgqueue;
}

SyncEngine::~SyncEngine()
{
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
    m_observers.append(center.addObserver(
        QStringLiteral("eHint"), {},
        [this](const Notification &notification) { m_handoff.showEHint(notification); }));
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

void SyncEngine::setSidebarNodeBadge(const QVariantList &keyAndCount)
{
    if (keyAndCount.size() < 2 || !m_context.sidebar)
        return;
    m_context.sidebar->setBadgeFromMain(keyAndCount.at(0).toString(),
                                        keyAndCount.at(1).toLongLong());
}

void SyncEngine::unsetSidebarNodeBadge(const QString &key)
{
    if (m_context.sidebar)
        m_context.sidebar->unsetBadgeFromMain(key);
}

bool SyncEngine::isIdle() const
{
    return !m_state.isCachingAllInBackground.load() && !m_state.isUpdatingUnreadCount.load()
        && !m_fullCycle.isRunning();
}

} // namespace tavik
