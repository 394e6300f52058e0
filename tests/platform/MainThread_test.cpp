/*
 * Tests how MainThread runs work on the main thread. runSync runs inline when already there, and
 * otherwise blocks the worker until the main thread has run the call; post and postDelayed always
 * queue. Also covers shutdown: once quitting has begun, waiting and later runSync callers get
 * false, and their calls are not run. Quitting begins on request, when the event loop ends, or at
 * process exit. That state outlives a test, so TearDown resets it each time.
 */
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using tavik::MainThread;
using tavik::test::spinUntil;

namespace {

class MainThreadTest : public testing::Test
{
protected:
    // Without this reset, a test that began quitting would make every later runSync return false
    // at once.
    void TearDown() override { MainThread::resetQuittingForTests(); }

    // The caller owns the thread and must wait on it before the pointer goes out of scope.
    static std::unique_ptr<QThread> startThread(std::function<void()> fn)
    {
        std::unique_ptr<QThread> thread(QThread::create(std::move(fn)));
        thread->start();
        return thread;
    }
};

} // namespace

TEST_F(MainThreadTest, runSyncRunsInlineOnTheMainThread)
{
    ASSERT_TRUE(MainThread::isMainThread());
    bool ran = false;
    // No event loop is needed here: on the main thread the call has already run when runSync
    // returns.
    EXPECT_TRUE(MainThread::runSync([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, runSyncFromAWorkerRunsOnMainAndWaits)
{
    std::atomic<bool> workerSawMain = false, workerIsMain = true, done = false;
    int result = 0; // written on main, read by the worker after runSync
    auto worker = startThread([&] {
        workerIsMain = MainThread::isMainThread();
        const bool ran
            = MainThread::runSync([&] { result = 41 + int(MainThread::isMainThread()); });
        workerSawMain = ran && result == 42;
        done = true;
    });
    // The wait for done comes before wait(). Joining first would block the main thread that the
    // worker's runSync is waiting on.
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    worker->wait();
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(workerSawMain);
}

TEST_F(MainThreadTest, postIsNeverInlineAndRunsOnMain)
{
    std::atomic<int> order = 0;
    int postedAt = 0, delayedAt = 0;
    std::atomic<bool> delayedOnMain = false;
    MainThread::post([&] { postedAt = ++order; });
    // Even from the main thread, post only queues, so nothing has run yet.
    EXPECT_EQ(postedAt, 0);
    auto worker = startThread([&] {
        // Posted from a worker, the call still lands on the main thread about 20 ms later.
        MainThread::postDelayed(20, [&] {
            delayedOnMain = MainThread::isMainThread();
            delayedAt = ++order;
        });
    });
    worker->wait();
    EXPECT_TRUE(spinUntil([&] { return delayedAt != 0; }));
    // The immediate post took order 1 and the delayed one took 2.
    EXPECT_EQ(postedAt, 1);
    EXPECT_TRUE(delayedOnMain);
}

TEST_F(MainThreadTest, quittingReleasesAWaitingWorkerAndItsCallNeverRuns)
{
    std::atomic<bool> calling = false, ran = false, answered = true;
    auto worker = startThread([&] {
        calling = true;
        answered = MainThread::runSync([&] { ran = true; });
    });
    // The main loop is not served here, so the worker can only be waiting.
    while (!calling)
        QThread::yieldCurrentThread();
    // calling is set just before runSync, so this pause lets the worker reach its wait.
    QThread::msleep(20);
    MainThread::beginQuitting();
    // The timeout turns a worker that never wakes into a failure instead of a hang.
    ASSERT_TRUE(worker->wait(10000)) << "runSync kept waiting after quitting began";
    EXPECT_FALSE(answered);

    // The queued call is now delivered, and must see that nobody waits.
    tavik::test::spinFor(20);
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadTest, afterQuittingRunSyncReturnsWithoutRunning)
{
    MainThread::beginQuitting();
    EXPECT_TRUE(MainThread::isQuitting());
    std::atomic<bool> ran = false, answered = true;
    auto worker = startThread([&] { answered = MainThread::runSync([&] { ran = true; }); });
    ASSERT_TRUE(worker->wait(10000));
    // Once quitting, runSync refuses even on the main thread, where it would otherwise run inline.
    EXPECT_FALSE(MainThread::runSync([&] { ran = true; }));
    tavik::test::spinFor(20);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(ran);
}

TEST_F(MainThreadTest, quittingBeginsWhenTheEventLoopEnds)
{
    // The quit is posted so that it runs from inside exec(), which then returns.
    MainThread::post([] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(MainThread::isQuitting());
}

// Without quitting begun, a worker still waiting for the main thread when the
// program's registry joins its threads at exit would hold the exit forever.
TEST(MainThreadDeathTest, exitReleasesAWorkerWaitingForTheMainThread)
{
    // The threadsafe style starts the death test by re-running the binary, not by forking a
    // process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> calling = false;
            tavik::ThreadRegistry::instance().startWorker(QStringLiteral("waiter"), [&] {
                calling = true;
                // This blocks forever unless exit releases it, because the child's main thread
                // never serves its loop.
                MainThread::runSync([] {});
            });
            while (!calling)
                QThread::yieldCurrentThread();
            QThread::msleep(20);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
