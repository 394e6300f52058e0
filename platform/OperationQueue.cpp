#include "platform/OperationQueue.h"

#include <QThread>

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

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : m_width(effectiveWidth(maxConcurrentOperationCount))
{
    m_pool.setMaxThreadCount(m_width);
}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    m_pool.waitForDone();
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    QMutexLocker locker(&m_mutex);
    m_width = effectiveWidth(count);
    m_pool.setMaxThreadCount(m_width);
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

void OperationQueue::startWhatMayRun()
{
    // The width is counted here rather than left to the pool, so that an
    // operation is "running" from the moment it leaves the pending list.
    while (!m_suspended && !m_pending.empty() && static_cast<int>(m_running.size()) < m_width) {
        std::shared_ptr<Operation> operation = std::move(m_pending.front());
        m_pending.pop_front();
        m_running.insert(operation);
        m_pool.start([this, operation] { run(operation); });
    }
}

void OperationQueue::run(const std::shared_ptr<Operation> &operation)
{
    if (!operation->isCancelled())
        operation->main();
    QMutexLocker locker(&m_mutex);
    m_running.erase(operation);
    startWhatMayRun();
    if (m_pending.empty() && m_running.empty())
        m_idle.wakeAll();
}

} // namespace tavik
