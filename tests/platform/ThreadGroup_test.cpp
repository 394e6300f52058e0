#include "platform/MainThread.h"
#include "platform/ThreadGroup.h"
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using tavik::MainThread;
using tavik::ThreadGroup;
using tavik::ThreadRegistry;
using tavik::test::spinUntil;

// One owner goes: its worker is asked to stop and joined, its timer ends and
// its name is free again, a new start is refused, and the threads of others
// in the same registry run on.
TEST(ThreadGroup, stopsAndJoinsItsOwnThreadsAndLeavesOthersRunning)
{
    ThreadRegistry registry;
    std::atomic<bool> workerStopped = false;
    std::atomic<int> ticks = 0;
    std::atomic<int> othersTicks = 0;
    ASSERT_TRUE(registry.startTimerThread(QStringLiteral("other"), 5, [&] { ++othersTicks; }));

    auto group = std::make_unique<ThreadGroup>(registry);
    ASSERT_TRUE(group->startWorker(QStringLiteral("worker"), [&] {
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(1);
        QThread::msleep(20); // still winding down when the stop returns, unless joined
        workerStopped = true;
    }));
    ASSERT_TRUE(group->startTimerThread(QStringLiteral("status"), 5, [&] { ++ticks; }));
    ASSERT_TRUE(spinUntil([&] { return ticks > 2; }));
    EXPECT_EQ(group->runningCount(), 2);

    group->stopAndWait();
    EXPECT_TRUE(workerStopped);
    EXPECT_EQ(group->runningCount(), 0);
    EXPECT_FALSE(registry.hasTimer(QStringLiteral("status")));
    const int ticksAtStop = ticks;
    EXPECT_FALSE(group->startWorker(QStringLiteral("late"), [] {}));
    EXPECT_FALSE(group->startTimerThread(QStringLiteral("late"), 5, [] {}));

    const int othersAtStop = othersTicks;
    EXPECT_TRUE(spinUntil([&] { return othersTicks > othersAtStop + 2; }));
    EXPECT_EQ(ticks, ticksAtStop);
    EXPECT_FALSE(registry.isStopping());

    // The next owner takes the timer's name again.
    group = std::make_unique<ThreadGroup>(registry);
    EXPECT_TRUE(group->startTimerThread(QStringLiteral("status"), 5, [] {}));
    group.reset();
    EXPECT_FALSE(registry.hasTimer(QStringLiteral("status")));
    EXPECT_TRUE(registry.stopAll(5000).isEmpty());
}

// A worker that waits for the main thread while its owner goes, on the main
// thread, is served instead of deadlocking the two.
TEST(ThreadGroup, servesTheMainThreadWhileItWaits)
{
    ThreadRegistry registry;
    QSemaphore started;
    std::atomic<bool> ranOnMain = false;
    {
        ThreadGroup group(registry);
        ASSERT_TRUE(group.startWorker(QStringLiteral("handoff"), [&] {
            started.release();
            QThread::msleep(20);
            MainThread::runSync([&] { ranOnMain = MainThread::isMainThread(); });
        }));
        started.acquire();
    }
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(registry.stopAll(5000).isEmpty());
}
