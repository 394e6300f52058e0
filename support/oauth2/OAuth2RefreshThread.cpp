#include "support/oauth2/OAuth2RefreshThread.h"

#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

namespace tavik {

namespace {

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
    // The registry's stop ends this loop by itself (QThread::quit reaches
    // every loop of the thread, also one not yet entered), so nothing here
    // depends on timers, which stop firing once the application object is
    // gone.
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
