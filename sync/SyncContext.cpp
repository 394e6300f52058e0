#include "sync/SyncContext.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "sync/LocalUnreadQueries.h"
#include "sync/ShellPort.h"
#include "sync/Sidebar.h"
#include "sync/SyncState.h"
#include "sync/UnreadBadgeRules.h"

#include <QThread>
#include <algorithm>

namespace tavik {

SyncContext::SyncContext(GoogleConnector &connector, SyncState &syncState, const Clock &syncClock,
                         ShellPort &shellPort, ArticleListPort &listPort, StatusPort &statusPort)
    : googleconnector(connector)
    , state(syncState)
    , clock(syncClock)
    , shell(shellPort)
    , articleList(listPort)
    , status(statusPort)
    , readAhead(connector, syncClock)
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
    if (sidebar)
        sidebar->setBadge(key, count);
}

void SyncContext::unsetBadge(const QString &key) const
{
    if (sidebar)
        sidebar->unsetBadge(key);
}

qint64 SyncContext::getBadge(const QString &key) const
{
    if (sidebar)
        return sidebar->getBadge(key);
    return 0;
}

void SyncContext::removeItem(const QString &key) const
{
    if (sidebar)
        // A feed gone from the account leaves its folders too, not only the
        // parent it was filed under.
        MainThread::runSync([this, &key] { sidebar->removeItemFromEveryParent(key); });
}

void SyncContext::setLoading(const QString &key, bool loading) const
{
    if (sidebar)
        sidebar->setLoading(key, loading);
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

void SyncContext::readingListChangedOnMain(qint64 unreadDelta) const
{
    if (unreadDelta == 0 || !sidebar)
        return;
    // A count at the cap is the service's "that many or more": less the
    // window's own change it is still no count, and the store's count
    // stands for it until the service's next counts.
    const int before = state.numberOfUnread.load();
    qint64 unread = std::max<qint64>(0, before + unreadDelta);
    if (before >= UnreadBadgeRules::DatabaseThreshold)
        unread = std::max<qint64>(unread, UnreadBadgeRules::DatabaseThreshold);
    state.numberOfUnread = int(unread);
    const qint64 shown = unread >= UnreadBadgeRules::DatabaseThreshold
        ? LocalUnreadQueries::getUnreadCountFromDB()
        : std::max<qint64>(0, sidebar->getBadge(ReadingList) + unreadDelta);
    for (const QString &key : { AllUnread, ReadingList }) {
        if (shown > 0)
            sidebar->setBadgeFromMain(key, shown);
        else
            sidebar->unsetBadgeFromMain(key);
    }
    shell.showUnreadOnIconAndTitle(int(shown));
}

void SyncContext::badgeCheck() const
{
    const int unread = state.numberOfUnread.load();
    if (unread == 0 || unread == -1 || unread >= 1000)
        showReadingListCount(LocalUnreadQueries::getUnreadCountFromDB());
}

void SyncContext::postToMain(std::function<void()> fn) const
{
    MainThread::post([alive = std::weak_ptr<const bool>(m_alive), fn = std::move(fn)] {
        if (alive.lock())
            fn();
    });
}

bool SyncContext::stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested() || MainThread::isQuitting()
        || ReadAhead::passStopped();
}

} // namespace tavik
