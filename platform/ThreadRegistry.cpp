#include "platform/ThreadRegistry.h"

#include "platform/MainThread.h"
#include "platform/TimerThread.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace tavik {

namespace {

std::atomic<void (*)()> threadEndHook { nullptr };

} // namespace

ThreadRegistry &ThreadRegistry::instance()
{
    static ThreadRegistry registry(ProcessWide {});
    return registry;
}

ThreadRegistry::ThreadRegistry(int exitWaitMs)
    : m_exitWaitMs(exitWaitMs)
{ }

ThreadRegistry::ThreadRegistry(ProcessWide)
    : m_processWide(true)
{ }

ThreadRegistry::~ThreadRegistry()
{
    // The program's registry goes at exit, when nobody serves the main
    // thread's event loop any more, so nothing may still wait for the main
    // thread. A registry of a test's own leaves the process-wide quitting
    // alone.
    if (m_processWide)
        MainThread::beginQuitting();
    // A thread stuck in a call that ignores the stop (a blocking system
    // call, a foreign library) must not keep the process from ending.
    const QStringList unfinished = stopAll(m_exitWaitMs);
    if (unfinished.isEmpty())
        return;
    qWarning("ThreadRegistry: abandoning threads that did not stop: %s",
             qPrintable(unfinished.join(QStringLiteral(", "))));
    QMutexLocker locker(&m_mutex);
    abandonUnfinished();
}

bool ThreadRegistry::startWorker(const QString &name, std::function<void()> fn)
{
    QMutexLocker locker(&m_mutex);
    if (m_stopping.load())
        return false;
    reapFinished();
    std::unique_ptr<QThread> thread(QThread::create([fn = std::move(fn)] {
        fn();
        runThreadEndHook();
    }));
    thread->setObjectName(name);
    thread->start();
    m_workers.push_back(std::move(thread));
    return true;
}

void ThreadRegistry::setThreadEndHook(void (*hook)())
{
    threadEndHook.store(hook);
}

void ThreadRegistry::runThreadEndHook()
{
    if (void (*hook)() = threadEndHook.load())
        hook();
}

bool ThreadRegistry::startTimerThread(const QString &name, int intervalMs, std::function<void()> fn)
{
    QMutexLocker locker(&m_mutex);
    if (m_stopping.load())
        return false;
    reapFinished();
    if (findTimer(name))
        return false;
    auto thread = std::make_unique<TimerThread>(name, intervalMs, std::move(fn));
    thread->start();
    m_timers.push_back(std::move(thread));
    return true;
}

bool ThreadRegistry::fireTimer(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    TimerThread *timer = findTimer(name);
    if (!timer)
        return false;
    timer->fire();
    return true;
}

bool ThreadRegistry::setTimerInterval(const QString &name, int intervalMs)
{
    QMutexLocker locker(&m_mutex);
    TimerThread *timer = findTimer(name);
    if (!timer)
        return false;
    timer->setInterval(intervalMs);
    return true;
}

bool ThreadRegistry::stopTimer(const QString &name)
{
    QMutexLocker locker(&m_mutex);
    TimerThread *timer = findTimer(name);
    if (!timer)
        return false;
    timer->stop();
    return true;
}

bool ThreadRegistry::hasTimer(const QString &name) const
{
    QMutexLocker locker(&m_mutex);
    return findTimer(name) != nullptr;
}

QStringList ThreadRegistry::stopAll(int timeoutMs)
{
    // The threads are waited for without the lock, so that a thread which
    // calls into the registry while it winds down does not stall the stop.
    // Nothing deletes threads meanwhile: reaping outside stopAll stops once
    // stopping is set, and stopAll calls run one at a time.
    QMutexLocker stopLocker(&m_stopMutex);

    std::vector<QThread *> threads;
    {
        QMutexLocker locker(&m_mutex);
        m_stopping.store(true);
        for (const auto &timer : m_timers) {
            timer->stop();
            threads.push_back(timer.get());
        }
        for (const auto &worker : m_workers) {
            worker->requestInterruption();
            // Ends every event loop the worker runs, at once or as soon as it
            // enters one: a loop waiting for events is woken directly,
            // whether or not an application object still drives timers.
            worker->quit();
            threads.push_back(worker.get());
        }
    }

    QDeadlineTimer deadline
        = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QStringList unfinished;
    for (QThread *thread : threads) {
        if (!thread->wait(deadline))
            unfinished << thread->objectName();
    }
    if (!unfinished.isEmpty())
        qWarning("ThreadRegistry: threads still running after stop: %s",
                 qPrintable(unfinished.join(QStringLiteral(", "))));

    QMutexLocker locker(&m_mutex);
    reapFinished();
    return unfinished;
}

int ThreadRegistry::threadCount() const
{
    QMutexLocker locker(&m_mutex);
    const auto running = [](const auto &thread) { return !thread->isFinished(); };
    return static_cast<int>(std::count_if(m_workers.begin(), m_workers.end(), running)
                            + std::count_if(m_timers.begin(), m_timers.end(), running));
}

void ThreadRegistry::reapFinished()
{
    // wait() returns at once for a finished thread; it makes sure the
    // QThread is past its last touch of its own state before deletion.
    const auto finished = [](const auto &thread) { return thread->isFinished() && thread->wait(); };
    std::erase_if(m_workers, finished);
    std::erase_if(m_timers, finished);
}

void ThreadRegistry::abandonUnfinished()
{
    const auto release = [](auto &threads) {
        for (auto &thread : threads) {
            if (!thread->isFinished())
                (void)thread.release();
        }
        std::erase(threads, nullptr);
    };
    release(m_workers);
    release(m_timers);
}

TimerThread *ThreadRegistry::findTimer(const QString &name) const
{
    for (const auto &timer : m_timers) {
        if (timer->objectName() == name && !timer->isFinished())
            return timer.get();
    }
    return nullptr;
}

} // namespace tavik
