#include "support/oauth2/OAuth2RefreshThread.h"

#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace tavik {

namespace {

// How often the loop looks whether the registry asked it to stop.
constexpr int StopCheckIntervalMs = 50;

QMutex mutex;
QWaitCondition startedCondition;
// Lives on the refresh thread while its loop runs; work is posted to it.
QObject *context = nullptr;
bool isStarting = false;

void runLoop()
{
    QEventLoop loop;
    QObject here;
    {
        QMutexLocker locker(&mutex);
        context = &here;
        isStarting = false;
        startedCondition.wakeAll();
    }
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&loop] {
        if (QThread::currentThread()->isInterruptionRequested())
            loop.quit();
    });
    stopCheck.start(StopCheckIntervalMs);
    loop.exec();
    {
        QMutexLocker locker(&mutex);
        context = nullptr;
    }
    // What was posted before the stop still runs, so that a refresh it
    // begins ends (with an error, since no worker can be had any more)
    // rather than leaving its signings waiting.
    QCoreApplication::sendPostedEvents(&here);
}

} // namespace

bool OAuth2RefreshThread::post(std::function<void()> fn)
{
    QMutexLocker locker(&mutex);
    while (isStarting)
        startedCondition.wait(&mutex);
    if (context == nullptr) {
        if (!ThreadRegistry::instance().startWorker(QStringLiteral("OAuth2Refresh"), runLoop))
            return false;
        isStarting = true;
        while (isStarting)
            startedCondition.wait(&mutex);
        if (context == nullptr)
            return false;
    }
    // Posted under the lock, so the context cannot go away meanwhile.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    return true;
}

} // namespace tavik
