#include "platform/MainThread.h"

#include "platform/NotificationCenter.h"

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

void beginQuittingAtExit()
{
    MainThread::beginQuitting();
}

// Quitting begins by itself once the application's event loop has ended or
// the application object goes away, whichever comes first: nobody serves a
// runSync after that, and a worker left waiting would hold the registry's
// join at exit forever. The hooks go on the application object the first
// time a hand-off needs it.
void installQuitHooks(QCoreApplication *app)
{
    static std::atomic<QCoreApplication *> hooked { nullptr };
    if (hooked.load(std::memory_order_acquire) == app)
        return;
    static QMutex *mutex = new QMutex;
    QMutexLocker locker(mutex);
    if (hooked.load() == app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, &beginQuittingAtExit);
    // Runs at the start of the application's destructor, before it waits for
    // its own thread pool, which a waiting worker could otherwise hold.
    qAddPostRoutine(&beginQuittingAtExit);
    hooked.store(app, std::memory_order_release);
}

QObject *mainContext()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app)
        installQuitHooks(app);
    return app;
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
#ifndef QT_NO_DEBUG
    if (NotificationCenter::isInCallbackOnThisThread())
        qWarning("MainThread::runSync inside a notification callback on a worker: the main "
                 "thread removing that observer would wait for this call forever; use "
                 "MainThread::post");
#endif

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

void MainThread::post(QObject *context, std::function<void()> fn)
{
    mainContext();
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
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
