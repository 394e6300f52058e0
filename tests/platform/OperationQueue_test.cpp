#include "platform/OperationQueue.h"
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using tavik::Operation;
using tavik::OperationQueue;
using tavik::ThreadRegistry;
using tavik::test::spinUntil;

namespace {

// Operations that hold their place until released, so a test can look at
// the queue while they run.
struct Gate
{
    std::atomic<bool> open = false;
    std::atomic<int> running = 0;
    std::atomic<int> maxRunning = 0;
    std::atomic<int> finished = 0;

    Operation::Body body()
    {
        return [this](const Operation &) {
            const int now = ++running;
            int seen = maxRunning;
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) { }
            while (!open)
                QThread::yieldCurrentThread();
            --running;
            ++finished;
        };
    }
};

} // namespace

TEST(OperationQueue, neverRunsMoreThanItsWidth)
{
    Gate gate;
    OperationQueue queue(3);
    for (int i = 0; i < 10; ++i)
        queue.addOperation(gate.body());
    ASSERT_TRUE(spinUntil([&] { return gate.running == 3; }));
    QThread::msleep(20); // room for a fourth to start wrongly
    EXPECT_EQ(gate.running, 3);
    EXPECT_EQ(queue.operationCount(), 10);

    gate.open = true;
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(gate.finished, 10);
    EXPECT_EQ(gate.maxRunning, 3);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, widthOneRunsInOrder)
{
    OperationQueue queue(1);
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        queue.addOperation([&order, i](const Operation &) { order.push_back(i); });
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(OperationQueue, suspendedQueueHoldsPendingWorkUntilResumed)
{
    Gate gate;
    OperationQueue queue(2);
    queue.addOperation(gate.body());
    ASSERT_TRUE(spinUntil([&] { return gate.running == 1; }));
    queue.setSuspended(true);
    for (int i = 0; i < 4; ++i)
        queue.addOperation(gate.body());
    gate.open = true;
    ASSERT_TRUE(spinUntil([&] { return gate.finished == 1; })); // the running one finished
    // It leaves the queue a moment after its body returns.
    ASSERT_TRUE(spinUntil([&] { return queue.operationCount() == 4; }));
    EXPECT_EQ(gate.finished, 1);

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(gate.finished, 5);
}

TEST(OperationQueue, cancelAllDropsPendingAndFlagsRunning)
{
    Gate gate;
    OperationQueue queue(1);
    std::atomic<bool> sawCancel = false;
    queue.addOperation([&](const Operation &op) {
        gate.body()(op);
        sawCancel = op.isCancelled();
    });
    std::vector<std::shared_ptr<Operation>> pending;
    for (int i = 0; i < 3; ++i)
        pending.push_back(queue.addOperation(gate.body()));
    ASSERT_TRUE(spinUntil([&] { return gate.running == 1; }));

    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1);
    for (const auto &op : pending)
        EXPECT_TRUE(op->isCancelled());
    gate.open = true;
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(gate.finished, 1);
}

TEST(OperationQueue, subclassedOperationsRunTheirMain)
{
    struct Counting : Operation
    {
        std::atomic<int> *count;
        explicit Counting(std::atomic<int> *c)
            : count(c)
        { }
        void main() override { ++*count; }
    };
    std::atomic<int> count = 0;
    OperationQueue queue(4);
    for (int i = 0; i < 8; ++i)
        queue.addOperation(std::make_shared<Counting>(&count));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(count, 8);
}

TEST(OperationQueue, destructionCancelsAndJoinsRunningWork)
{
    Gate gate;
    std::atomic<bool> started = false, cancelSeen = false, returned = false;
    {
        OperationQueue queue(1);
        queue.addOperation([&](const Operation &op) {
            started = true;
            while (!op.isCancelled())
                QThread::yieldCurrentThread();
            cancelSeen = true;
            QThread::msleep(20);
            returned = true;
        });
        for (int i = 0; i < 3; ++i)
            queue.addOperation(gate.body());
        ASSERT_TRUE(spinUntil([&] { return started.load(); }));
    }
    EXPECT_TRUE(cancelSeen);
    EXPECT_TRUE(returned);
    EXPECT_EQ(gate.finished, 0) << "pending operations are dropped, not run";
}

namespace {

// Which threads ran operations and which ran the thread-end hook, how often;
// the hook is process-wide, so it reports here.
struct ThreadEnds
{
    static ThreadEnds *current;

    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::map<std::thread::id, int> hookRuns;

    ThreadEnds()
    {
        current = this;
        ThreadRegistry::setThreadEndHook([] {
            std::lock_guard lock(current->mutex);
            ++current->hookRuns[std::this_thread::get_id()];
        });
    }
    ~ThreadEnds()
    {
        ThreadRegistry::setThreadEndHook(nullptr);
        current = nullptr;
    }

    void ranOperation()
    {
        std::lock_guard lock(mutex);
        workers.insert(std::this_thread::get_id());
    }
    int totalHookRuns()
    {
        std::lock_guard lock(mutex);
        int total = 0;
        for (const auto &[thread, runs] : hookRuns)
            total += runs;
        return total;
    }
};

ThreadEnds *ThreadEnds::current = nullptr;

} // namespace

// A worker's per-thread library state (its connections, its TLS state) is
// released on that worker once, as it ends, and before the queue's join
// returns: then the process may exit at once. Not after each operation,
// which would drop the connections the next one reuses.
TEST(OperationQueue, everyWorkerRunsTheThreadEndHookOnceBeforeTheQueueHasGone)
{
    ThreadEnds ends;
    {
        OperationQueue queue(3);
        // The first three hold each other up, so that three workers run.
        std::atomic<int> arrived = 0;
        for (int i = 0; i < 12; ++i) {
            queue.addOperation([&ends, &arrived, i](const Operation &) {
                ends.ranOperation();
                if (i < 3) {
                    ++arrived;
                    while (arrived < 3)
                        QThread::yieldCurrentThread();
                }
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(ends.totalHookRuns(), 0) << "the workers stay for the next operations";
    }
    std::lock_guard lock(ends.mutex);
    EXPECT_EQ(ends.workers.size(), 3u);
    std::map<std::thread::id, int> once;
    for (std::thread::id worker : ends.workers)
        once[worker] = 1;
    EXPECT_EQ(ends.hookRuns, once);
}

// A worker that has idled out ends through the same hook, and later work
// gets a worker again.
TEST(OperationQueue, aWorkerThatIdlesOutRunsTheHookAndLaterWorkStillRuns)
{
    ThreadEnds ends;
    std::atomic<int> ran = 0;
    {
        OperationQueue queue(1, std::chrono::milliseconds(20));
        queue.addOperation([&](const Operation &) {
            ends.ranOperation();
            ++ran;
        });
        ASSERT_TRUE(spinUntil([&] { return ends.totalHookRuns() == 1; }));
        queue.addOperation([&](const Operation &) { ++ran; });
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(ran, 2);
    }
    EXPECT_EQ(ends.totalHookRuns(), 2);
}
