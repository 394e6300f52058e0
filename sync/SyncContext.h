#pragma once

#include "platform/ThreadGroup.h"
#include "sync/Clock.h"
#include "sync/ReadAhead.h"
#include "sync/SyncState.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tavik {

class ArticleListPort;
class GoogleConnector;
class ImageCachePort;
class OperationQueue;
class ShellPort;
class Sidebar;
class StatusPort;

// What every collaborator of the engine shares: the service client, the
// shared state, the clock, the ports and the sidebar's node store. Owned by
// SyncEngine; the collaborators keep a reference.
class SyncContext
{
public:
    SyncContext(GoogleConnector &connector, SyncState &state, const Clock &clock, ShellPort &shell,
                ArticleListPort &articleList, StatusPort &status);

    GoogleConnector &googleconnector;
    SyncState &state;
    const Clock &clock;
    ShellPort &shell;
    ArticleListPort &articleList;
    StatusPort &status;
    // Null until the window made its sections.
    Sidebar *sidebar = nullptr;
    // Offered the images of new items; null offers nothing.
    ImageCachePort *imageCache = nullptr;
    // The feed operations and the image-caching operations.
    OperationQueue *queue = nullptr;
    OperationQueue *imgqueue = nullptr;
    // The engine's own threads, stopped and joined when the engine goes.
    ThreadGroup threads;
    // The passes' reads sent ahead, on `queue` once the engine set it.
    ReadAhead readAhead;

    // The object of every notification the engine posts ("the controller").
    QVariant poster;

    void post(const QString &name, const QVariantMap &userInfo = {}) const;
    // Queues `fn` for the main thread; dropped when the engine has gone by
    // the time the main thread comes to it.
    void postToMain(std::function<void()> fn) const;

    // The status text (localised by the caller).
    void setCachingState(const QString &text) const;

    // Sidebar changes; each hops to the main thread and waits, and does
    // nothing while there is no sidebar.
    void setBadge(const QString &key, qint64 count) const;
    void unsetBadge(const QString &key) const;
    qint64 getBadge(const QString &key) const;
    void removeItem(const QString &key) const;
    void setLoading(const QString &key, bool loading) const;

    // Both reading-list badges and the launcher, tray and title to `count`.
    void showReadingListCount(int count) const;
    // showUnreadOnIconAndTitle on the main thread, waiting.
    void showUnreadOnIconAndTitle(int count) const;
    // Main thread: `unreadDelta` unread items joined (or left) the reading
    // list outside a pass (a subscribe or unsubscribe in the window). Its
    // rows and the title follow at once, as the window's own edit, not at
    // the next counts: by that much below the cap, the store's count at it
    // (also when the count was at the cap before).
    void readingListChangedOnMain(qint64 unreadDelta) const;
    // When `numberOfUnread` cannot be shown as it is (0, -1 or 1000 and
    // more), the store's own unread count is shown instead.
    void badgeCheck() const;

    // Whether the running worker was asked to stop (quit), or the stop
    // button ended the pass it runs.
    static bool stopRequested();

private:
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);

public:
    static inline const QString ReadingList
        = QStringLiteral("user/-/state/com.google/reading-list");
    static inline const QString AllUnread
        = QStringLiteral("user/-/state/com.google/reading-list?xt=user/-/state/com.google/read");
};

} // namespace tavik
