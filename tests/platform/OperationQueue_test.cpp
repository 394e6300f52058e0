#include "platform/OperationQueue.h"
#include "tests/common/TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using tavik::Operation;
using tavik::OperationQueue;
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
