#pragma once

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>

namespace tavik {

// One unit of work for an OperationQueue. Long operations look at
// isCancelled() between steps and return early.
class Operation
{
public:
    using Body = std::function<void(const Operation &)>;

    Operation() = default;
    explicit Operation(Body body);
    virtual ~Operation() = default;
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // For work that blocks inside a call of its own (a transfer, say) and can
    // watch a flag there; lives as long as the operation.
    const std::atomic<bool> &cancelFlag() const { return m_cancelled; }

    // The work; by default the body given to the constructor.
    virtual void main();

private:
    Body m_body;
    std::atomic<bool> m_cancelled { false };
};

// Runs operations on worker threads of its own, at most
// maxConcurrentOperationCount at a time, in the order they were added.
// Every method is thread-safe.
class OperationQueue
{
public:
    // Any width below 1 means "as many as the machine has cores".
    explicit OperationQueue(int maxConcurrentOperationCount = 1);
    // Drops the pending operations, cancels the running ones and waits for
    // them: no worker outlives the queue.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    std::shared_ptr<Operation> addOperation(Operation::Body body);
    void addOperation(std::shared_ptr<Operation> operation);

    // Suspended, no further operation starts; running ones finish.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    // Pending operations are dropped; running ones see isCancelled().
    void cancelAllOperations();

    // Pending and running.
    int operationCount() const;

    // Blocks until nothing is pending or running. A suspended queue with
    // pending operations keeps it waiting until it is resumed.
    void waitUntilAllOperationsAreFinished();

private:
    void startWhatMayRun(); // with m_mutex held
    void run(const std::shared_ptr<Operation> &operation);

    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    std::deque<std::shared_ptr<Operation>> m_pending;
    std::unordered_set<std::shared_ptr<Operation>> m_running;
    int m_width = 1;
    bool m_suspended = false;
    // Declared last so that it is destroyed first, joining the workers
    // while the state they touch still exists.
    QThreadPool m_pool;
};

} // namespace tavik
