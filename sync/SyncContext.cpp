#include "sync/SyncContext.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/ShellPort.h"
#include "sync/SyncState.h"

#include <QThread>

#if __has_include("sync/Sidebar.h")
#include "sync/Sidebar.h"
#define TAVIK_HAS_SIDEBAR 1
#endif

namespace tavik {

SyncContext::SyncContext(GoogleConnector &connector, SyncState &syncState, const Clock &syncClock,
                         ShellPort &shellPort, ArticleListPort &listPort, StatusPort &statusPort)
    : googleconnector(connector)
    , state(syncState)
    , clock(syncClock)
    , shell(shellPort)
    , articleList(listPort)
    , status(statusPort)
{ }

void SyncContext::post(const QString &name, const QVariantMap &userInfo) const
{
    NotificationCenter::defaultCenter().postNotification(name, poster, userInfo);
}

void SyncContext::setCachingState(const QString &text) const
{
    state.setCachingState(text);
}

void SyncContext::setBadge(const QString &key, qint64 count) const
{
#ifdef TAVIK_HAS_SIDEBAR
    if (sidebar)
        sidebar->setBadge(key, count);
#else
    Q_UNUSED(key) Q_UNUSED(count)
#endif
}

void SyncContext::unsetBadge(const QString &key) const
{
#ifdef TAVIK_HAS_SIDEBAR
    if (sidebar)
        sidebar->unsetBadge(key);
#else
    Q_UNUSED(key)
#endif
}

qint64 SyncContext::getBadge(const QString &key) const
{
#ifdef TAVIK_HAS_SIDEBAR
    if (sidebar)
        return sidebar->getBadge(key);
#else
    Q_UNUSED(key)
#endif
    return 0;
}

void SyncContext::removeItem(const QString &key) const
{
#ifdef TAVIK_HAS_SIDEBAR
    if (sidebar)
        MainThread::runSync([this, &key] { sidebar->removeItem(key); });
#else
    Q_UNUSED(key)
#endif
}

void SyncContext::showReadingListCount(int count) const
{
    setBadge(AllUnread, count);
    setBadge(ReadingList, count);
    showUnreadOnIconAndTitle(count);
}

void SyncContext::showUnreadOnIconAndTitle(int count) const
{
    MainThread::runSync([this, count] { shell.showUnreadOnIconAndTitle(count); });
}

void SyncContext::badgeCheck() const
{
    const int unread = state.numberOfUnread.load();
    if (unread == 0 || unread == -1 || unread >= 1000)
        showReadingListCount(LocalUnreadQueries::getUnreadCountFromDB());
}

bool SyncContext::stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested() || MainThread::isQuitting();
}

} // namespace tavik
