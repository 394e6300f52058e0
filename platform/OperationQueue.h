#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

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
// A worker stays for the operations that follow (its connections are reused)
// until it has idled for `idleExpiry`, and runs the registry's thread-end
// hook (ThreadRegistry::runThreadEndHook) as it ends, so that it leaves
// nothing of its libraries' per-thread state behind. Every method is
// thread-safe.
class OperationQueue
{
public:
    static constexpr std::chrono::milliseconds DefaultIdleExpiry { 30000 };

    // Any width below 1 means "as many as the machine has cores".
    explicit OperationQueue(int maxConcurrentOperationCount = 1,
                            std::chrono::milliseconds idleExpiry = DefaultIdleExpiry);
    // Drops the pending operations, cancels the running ones and joins every
    // worker: when it returns, no worker of the queue runs any more, its
    // thread-local state included.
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
    bool mayStartOne() const; // with m_mutex held
    void startWhatMayRun(); // with m_mutex held
    // The next operation for the calling worker, now running; null when
    // the worker is to end (the queue goes, or it idled out).
    std::shared_ptr<Operation> takeNext();
    void work();
    void joinEndedWorkers(); // with m_mutex held

    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    QWaitCondition m_workAvailable;
    std::deque<std::shared_ptr<Operation>> m_pending;
    std::unordered_set<std::shared_ptr<Operation>> m_running;
    int m_width = 1;
    bool m_suspended = false;
    bool m_closing = false;
    const std::chrono::milliseconds m_idleExpiry;
    // Workers without an operation, and those of them that wait for one.
    int m_freeWorkers = 0;
    int m_waitingWorkers = 0;
    std::vector<std::thread> m_workers;
    // Workers that idled out; joined when the next worker starts.
    std::vector<std::thread> m_endedWorkers;
};

} // namespace tavik
