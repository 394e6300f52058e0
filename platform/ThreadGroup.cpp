#include "platform/ThreadGroup.h"

#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace tavik {

namespace {

// After the quit's own stop has waited this long for a thread, the thread is
// left running as the registry leaves it.
constexpr int QuittingWaitMs = ThreadRegistry::DefaultExitWaitMs;

} // namespace

ThreadGroup::ThreadGroup(ThreadRegistry &registry)
    : m_registry(registry)
    , m_shared(std::make_shared<Shared>())
{ }

ThreadGroup::ThreadGroup()
    : ThreadGroup(ThreadRegistry::instance())
{ }

ThreadGroup::~ThreadGroup()
{
    stopAndWait();
}

bool ThreadGroup::startWorker(const QString &name, std::function<void()> fn)
{
    {
        QMutexLocker locker(&m_shared->mutex);
        if (m_shared->stopping)
            return false;
        ++m_shared->runningWorkers;
    }
    auto shared = m_shared;
    const bool started = m_registry.startWorker(name, [shared, fn = std::move(fn)]() mutable {
        QThread *self = QThread::currentThread();
        {
            QMutexLocker locker(&shared->mutex);
            // A stop that came between the start and now missed this thread.
            if (shared->stopping)
                self->requestInterruption();
            shared->workers.insert(self);
        }
        fn();
        // What the work holds goes while its owner still stands.
        fn = nullptr;
        QMutexLocker locker(&shared->mutex);
        shared->workers.remove(self);
        --shared->runningWorkers;
    });
    if (!started) {
        QMutexLocker locker(&m_shared->mutex);
        --m_shared->runningWorkers;
    }
    return started;
}

bool ThreadGroup::startTimerThread(const QString &name, int intervalMs, std::function<void()> fn)
{
    // Held across the start, so that a stop either sees the timer or refuses it.
    QMutexLocker locker(&m_shared->mutex);
    if (m_shared->stopping || !m_registry.startTimerThread(name, intervalMs, std::move(fn)))
        return false;
    if (!m_shared->timers.contains(name))
        m_shared->timers.append(name);
    return true;
}

void ThreadGroup::stopAndWait()
{
    {
        QMutexLocker locker(&m_shared->mutex);
        m_shared->stopping = true;
        // Under the lock: a thread in the set is inside its work, so its
        // QThread is alive.
        for (QThread *worker : std::as_const(m_shared->workers)) {
            worker->requestInterruption();
            worker->quit();
        }
        for (const QString &name : std::as_const(m_shared->timers))
            m_registry.stopTimer(name);
    }

    QDeadlineTimer quittingDeadline(QDeadlineTimer::Forever);
    while (!allEnded()) {
        if (MainThread::isQuitting()) {
            if (quittingDeadline.isForever())
                quittingDeadline.setRemainingTime(QuittingWaitMs);
            else if (quittingDeadline.hasExpired())
                return;
        }
        // A thread's end posts nothing here, so the loop looks again after a
        // short sleep rather than waiting for events.
        if (MainThread::isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

int ThreadGroup::runningCount() const
{
    QMutexLocker locker(&m_shared->mutex);
    const auto running = [this](const QString &name) { return m_registry.hasTimer(name); };
    return m_shared->runningWorkers
        + int(std::count_if(m_shared->timers.cbegin(), m_shared->timers.cend(), running));
}

bool ThreadGroup::allEnded() const
{
    return runningCount() == 0;
}

} // namespace tavik
