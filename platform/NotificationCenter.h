#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;

namespace tavik {

// One broadcast event. `object` is whatever the poster names as the sender or
// subject: an item id as a string, or a pointer wrapped with
// QVariant::fromValue.
struct Notification
{
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Process-wide broadcast of named events. Delivery is synchronous on the
// posting thread, in the order the observers were added; an observer that
// must run on the main thread hops there itself (MainThread::post).
//
// Removal is safe against posts running on other threads: once
// removeObserver() returns, the callback is not running on any other thread
// and never runs again. A callback may add or remove observers (itself
// included) while it runs.
//
// Because removal waits for a callback running elsewhere, a callback running
// on a worker must never block on the main thread (MainThread::runSync, or
// any wait the main thread has to end): the main thread may be the one
// removing that very observer, and each would wait for the other forever.
// Such a callback hands its work over with MainThread::post. Debug builds
// warn when runSync is called from inside a callback on a worker.
class NotificationCenter
{
public:
    using Callback = std::function<void(const Notification &)>;
    // 0 is never handed out, so a default-initialised token means "none".
    using ObserverToken = quint64;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The one centre of the process. It is never destroyed, so threads that
    // still post during exit find it alive.
    static NotificationCenter &defaultCenter();

    // An empty `name` observes every name; an invalid `objectFilter` observes
    // every object, otherwise the posted object must compare equal.
    ObserverToken addObserver(const QString &name, const QVariant &objectFilter, Callback callback);

    // The same, removed automatically when `context` is destroyed. The
    // removal happens in QObject's destructor, after the derived parts are
    // gone: an object whose callback may run on another thread while it is
    // being destroyed removes the observer itself, first thing in its
    // destructor.
    ObserverToken addObserver(QObject *context, const QString &name, const QVariant &objectFilter,
                              Callback callback);

    // Unknown or already removed tokens are ignored. Blocks while the
    // callback runs on another thread.
    void removeObserver(ObserverToken token);

    void postNotification(const QString &name, const QVariant &object = {},
                          const QVariantMap &userInfo = {});
    void postNotification(const Notification &notification);

    // Whether the calling thread is inside an observer's callback, of any
    // centre.
    static bool isInCallbackOnThisThread();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tavik
