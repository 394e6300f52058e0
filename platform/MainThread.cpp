#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <atomic>
#include <memory>

namespace tavik {

namespace {

std::atomic<bool> g_quitting { false };

// One lock and condition for all waiting runSync calls: the main thread wakes
// them when a call finishes, beginQuitting wakes them to give up. Never
// destroyed, so threads still waiting during exit find them alive.
struct SyncWaits
{
    QMutex mutex;
    QWaitCondition changed;
};

SyncWaits &syncWaits()
{
    static SyncWaits *waits = new SyncWaits;
    return *waits;
}

// The state of one runSync call, shared by the waiter and the queued call,
// either of which may outlive the other.
struct SyncCall
{
    enum Stage { Queued, Running, Done, Abandoned };
    Stage stage = Queued; // guarded by SyncWaits::mutex
};

QObject *mainContext()
{
    return QCoreApplication::instance();
}

} // namespace

bool MainThread::isMainThread()
{
    const QObject *app = mainContext();
    return app && QThread::currentThread() == app->thread();
}

bool MainThread::runSync(const std::function<void()> &fn)
{
    if (isMainThread()) {
        if (g_quitting.load())
            return false;
        fn();
        return true;
    }
    QObject *app = mainContext();
    if (!app) {
        qWarning("MainThread::runSync: no application object; the call is dropped");
        return false;
    }
    if (g_quitting.load())
        return false;

    SyncWaits &waits = syncWaits();
    auto call = std::make_shared<SyncCall>();
    // The caller's fn stays valid while it waits; the queued call reaches it
    // only after checking, under the lock, that the caller has not given up.
    const std::function<void()> *body = &fn;
    QMetaObject::invokeMethod(
        app,
        [call, body, &waits] {
            {
                QMutexLocker locker(&waits.mutex);
                if (call->stage == SyncCall::Abandoned)
                    return;
                call->stage = SyncCall::Running;
            }
            (*body)();
            QMutexLocker locker(&waits.mutex);
            call->stage = SyncCall::Done;
            waits.changed.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker locker(&waits.mutex);
    while (call->stage != SyncCall::Done) {
        if (call->stage == SyncCall::Queued && g_quitting.load()) {
            call->stage = SyncCall::Abandoned;
            return false;
        }
        waits.changed.wait(&waits.mutex);
    }
    return true;
}

void MainThread::post(std::function<void()> fn)
{
    QObject *app = mainContext();
    if (!app) {
        qWarning("MainThread::post: no application object; the call is dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void MainThread::postDelayed(int ms, std::function<void()> fn)
{
    // The timer is started on the main thread: a timer needs the event loop
    // of the thread it belongs to, and the caller may have none.
    post([ms, fn = std::move(fn)]() mutable {
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(fn));
    });
}

void MainThread::beginQuitting()
{
    SyncWaits &waits = syncWaits();
    QMutexLocker locker(&waits.mutex);
    g_quitting.store(true);
    waits.changed.wakeAll();
}

bool MainThread::isQuitting()
{
    return g_quitting.load();
}

void MainThread::resetQuittingForTests()
{
    g_quitting.store(false);
}

} // namespace tavik
