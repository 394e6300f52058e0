/*
 * Tests the deferred writer's timing and stopping. With a zero delay, each schedule leads to
 * exactly one callback, run on a thread other than the caller's. With an hour's delay, a burst of
 * ten schedules writes nothing before stop. After stop, scheduling returns false and a second stop
 * is accepted.
 */
#include "platform/DeferredWriter.h"
#include "tests/common/TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using tavik::DeferredWriter;
using tavik::test::spinUntil;

TEST(DeferredWriter, writesOnItsOwnThreadOnceTheDelayHasPassed)
{
    std::atomic<int> writes = 0;
    std::atomic<bool> onCaller = true;
    const Qt::HANDLE caller = QThread::currentThreadId();
    DeferredWriter writer(QStringLiteral("w"), std::chrono::milliseconds(0), [&] {
        onCaller = QThread::currentThreadId() == caller;
        ++writes;
    });
    EXPECT_TRUE(writer.schedule());
    EXPECT_TRUE(spinUntil([&] { return writes.load() == 1; }));
    EXPECT_FALSE(onCaller);
    EXPECT_TRUE(writer.schedule());
    EXPECT_TRUE(spinUntil([&] { return writes.load() == 2; }));
}

TEST(DeferredWriter, aBurstWaitsForItsDelayAndStoppingLeavesTheWriteToTheOwner)
{
    std::atomic<int> writes = 0;
    DeferredWriter writer(QStringLiteral("w"), std::chrono::hours(1), [&] { ++writes; });
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(writer.schedule());
    // Stopping inside the hour's delay must not run the pending write; the zero count shows it is
    // left undone.
    writer.stop();
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(writer.schedule());
    writer.stop();
}
