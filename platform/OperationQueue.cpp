#include "platform/OperationQueue.h"

#include "platform/ThreadRegistry.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <pthread.h>

namespace tavik {

namespace {

int effectiveWidth(int count)
{
    return count > 0 ? count : std::max(1, QThread::idealThreadCount());
}

} // namespace

Operation::Operation(Body body)
    : m_body(std::move(body))
{ }

void Operation::main()
{
    if (m_body)
        m_body(*this);
}

OperationQueue::OperationQueue(int maxConcurrentOperationCount,
                               std::chrono::milliseconds idleExpiry)
    : m_width(effectiveWidth(maxConcurrentOperationCount))
    , m_idleExpiry(idleExpiry)
{ }

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    std::vector<std::thread> workers;
    {
        QMutexLocker locker(&m_mutex);
        m_closing = true;
        m_workAvailable.wakeAll();
        workers = std::move(m_workers);
        std::move(m_endedWorkers.begin(), m_endedWorkers.end(), std::back_inserter(workers));
        m_endedWorkers.clear();
    }
    // The workers are joined as plain threads: that join returns only once
    // a thread has ended whole, its thread-local destructors included,
    // where QThread::wait returns before them. The process may exit right
    // after the queue has gone.
    for (std::thread &worker : workers)
        worker.join();
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    QMutexLocker locker(&m_mutex);
    m_width = effectiveWidth(count);
    startWhatMayRun();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_width;
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Body body)
{
    auto operation = std::make_shared<Operation>(std::move(body));
    addOperation(operation);
    return operation;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    QMutexLocker locker(&m_mutex);
    if (m_closing) {
        // Added by an operation while the queue goes: nothing runs it.
        operation->cancel();
        return;
    }
    m_pending.push_back(std::move(operation));
    startWhatMayRun();
}

void OperationQueue::setSuspended(bool suspended)
{
    QMutexLocker locker(&m_mutex);
    m_suspended = suspended;
    startWhatMayRun();
}

bool OperationQueue::isSuspended() const
{
    QMutexLocker locker(&m_mutex);
    return m_suspended;
}

void OperationQueue::cancelAllOperations()
{
    QMutexLocker locker(&m_mutex);
    for (const auto &operation : m_pending)
        operation->cancel();
    m_pending.clear();
    for (const auto &operation : m_running)
        operation->cancel();
    if (m_running.empty())
        m_idle.wakeAll();
}

int OperationQueue::operationCount() const
{
    QMutexLocker locker(&m_mutex);
    return static_cast<int>(m_pending.size() + m_running.size());
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    QMutexLocker locker(&m_mutex);
    while (!m_pending.empty() || !m_running.empty())
        m_idle.wait(&m_mutex);
}

bool OperationQueue::mayStartOne() const
{
    return !m_suspended && !m_pending.empty() && static_cast<int>(m_running.size()) < m_width;
}

void OperationQueue::startWhatMayRun()
{
    if (m_closing || m_suspended)
        return;
    const int mayStart = std::min(static_cast<int>(m_pending.size()),
                                  m_width - static_cast<int>(m_running.size()));
    // A free worker that does not wait looks for work before it does. One
    // woken here still counts as waiting until it has the lock again; a
    // second wake for it is lost, but it takes work when it runs, and one
    // that finds none left waits again.
    for (int i = 0; i < std::min(mayStart, m_waitingWorkers); ++i)
        m_workAvailable.wakeOne();
    const int toStart = mayStart - m_freeWorkers;
    if (toStart <= 0)
        return;
    joinEndedWorkers();
    for (int i = 0; i < toStart; ++i) {
        m_workers.emplace_back([this] { work(); });
        ++m_freeWorkers;
    }
}

std::shared_ptr<Operation> OperationQueue::takeNext()
{
    QMutexLocker locker(&m_mutex);
    const QDeadlineTimer expiry(m_idleExpiry);
    while (!m_closing && !mayStartOne()) {
        ++m_waitingWorkers;
        const bool woken = m_workAvailable.wait(&m_mutex, expiry);
        --m_waitingWorkers;
        if (!woken && !m_closing && !mayStartOne()) {
            // Idled out: the next worker to start joins this one; a queue
            // that goes first joins it itself.
            const auto self
                = std::find_if(m_workers.begin(), m_workers.end(), [](const std::thread &worker) {
                      return worker.get_id() == std::this_thread::get_id();
                  });
            if (self != m_workers.end()) {
                m_endedWorkers.push_back(std::move(*self));
                m_workers.erase(self);
            }
            --m_freeWorkers;
            return nullptr;
        }
    }
    --m_freeWorkers;
    if (m_closing)
        return nullptr;
    std::shared_ptr<Operation> operation = std::move(m_pending.front());
    m_pending.pop_front();
    m_running.insert(operation);
    return operation;
}

void OperationQueue::work()
{
    // A new thread has its creator's name; logs name the thread they run on.
    pthread_setname_np(pthread_self(), "Thread (pooled)");
    while (std::shared_ptr<Operation> operation = takeNext()) {
        if (!operation->isCancelled())
            operation->main();
        QMutexLocker locker(&m_mutex);
        m_running.erase(operation);
        ++m_freeWorkers;
        if (m_pending.empty() && m_running.empty())
            m_idle.wakeAll();
        // The place it frees is this worker's next turn. The operation
        // itself goes outside the lock: what it holds may call into the
        // queue as it is destroyed.
        locker.unlock();
    }
    // Once per worker, not per operation: the thread's connections serve
    // every operation it runs.
    ThreadRegistry::runThreadEndHook();
}

void OperationQueue::joinEndedWorkers()
{
    // An ended worker needs the lock no more; it is at most finishing its
    // end hook.
    for (std::thread &worker : m_endedWorkers)
        worker.join();
    m_endedWorkers.clear();
}

} // namespace tavik
