/*
 * Exercises ThreadRegistry, which starts named worker threads and named repeating timer threads,
 * and whose stopAll requests interruption, joins within a timeout and returns the names still
 * running. Most tests start threads with lambdas that report through atomics, wait with spinUntil,
 * then expect an empty list from stopAll. After stopAll the registry is stopping and refuses
 * starts and fireTimer. A process-wide thread-end hook runs on each thread before its join
 * returns, and destruction joins what remains or, past its timeout, abandons and warns.
 */
#include "platform/ThreadRegistry.h"
#include "tests/common/TestSupport.h"

#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>

using tavik::ThreadRegistry;
using tavik::test::spinUntil;

// The worker reads its own objectName, so the name given to startWorker is shown to be set on the
// QThread itself; name and thread are read only after done is seen true.
TEST(ThreadRegistry, workerRunsOnItsOwnNamedThread)
{
    ThreadRegistry registry;
    std::atomic<bool> done = false;
    QString name;
    QThread *thread = nullptr;
    ASSERT_TRUE(registry.startWorker(QStringLiteral("markread"), [&] {
        name = QThread::currentThread()->objectName();
        thread = QThread::currentThread();
        done = true;
    }));
    ASSERT_TRUE(spinUntil([&] { return done.load(); }));
    EXPECT_EQ(name, QStringLiteral("markread"));
    EXPECT_NE(thread, QThread::currentThread());
    EXPECT_TRUE(registry.stopAll(5000).isEmpty());
}

// The 5 ms timer ticks by itself, while the one-hour timer ticks only when fireTimer is called, so
// slowTicks counts the firings exactly.
TEST(ThreadRegistry, timerRepeatsOnItsOwnThreadAndCanBeFiredEarly)
{
    ThreadRegistry registry;
    std::mutex mutex;
    std::set<QThread *> threads;
    std::atomic<int> fastTicks = 0, slowTicks = 0;
    ASSERT_TRUE(registry.startTimerThread(QStringLiteral("status"), 5, [&] {
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
        ++fastTicks;
    }));
    ASSERT_TRUE(registry.startTimerThread(QStringLiteral("refresh"), 3600 * 1000, [&] {
        std::lock_guard lock(mutex);
        threads.insert(QThread::currentThread());
        ++slowTicks;
    }));
    // A second start under a name already in use is refused, even with a different interval.
    EXPECT_FALSE(registry.startTimerThread(QStringLiteral("refresh"), 10, [] {}));

    EXPECT_TRUE(spinUntil([&] { return fastTicks >= 3; }));
    EXPECT_TRUE(registry.fireTimer(QStringLiteral("refresh")));
    EXPECT_TRUE(spinUntil([&] { return slowTicks == 1; }));
    EXPECT_TRUE(registry.fireTimer(QStringLiteral("refresh")));
    EXPECT_TRUE(spinUntil([&] { return slowTicks == 2; }));
    // fireTimer reports false for a name that has no timer.
    EXPECT_FALSE(registry.fireTimer(QStringLiteral("nosuchtimer")));

    EXPECT_TRUE(registry.stopAll(5000).isEmpty());
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.size(), 2u) << "each timer runs on one thread of its own";
    EXPECT_EQ(threads.count(QThread::currentThread()), 0u);
}

TEST(ThreadRegistry, changedIntervalTakesEffect)
{
    // Declared first, so that it outlives the registry's timer thread.
    std::atomic<int> ticks = 0;
    ThreadRegistry registry;
    ASSERT_TRUE(
        registry.startTimerThread(QStringLiteral("refresh"), 3600 * 1000, [&] { ++ticks; }));
    // Shortening the one-hour interval to 5 ms must reschedule the running timer, or no tick would
    // arrive before spinUntil gives up.
    EXPECT_TRUE(registry.setTimerInterval(QStringLiteral("refresh"), 5));
    EXPECT_TRUE(spinUntil([&] { return ticks >= 2; }));
}

// The worker leaves only after interruption is requested and then sleeps 20 ms more, so workerLeft
// being true right after stopAll shows that stopAll joined rather than only asked.
TEST(ThreadRegistry, stopAllInterruptsAndJoinsEveryThread)
{
    ThreadRegistry registry;
    std::atomic<bool> workerStarted = false, workerLeft = false, timerRan = false;
    registry.startWorker(QStringLiteral("cache"), [&] {
        workerStarted = true;
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(1);
        QThread::msleep(20); // joining must wait for this tail too
        workerLeft = true;
    });
    registry.startTimerThread(QStringLiteral("token"), 1, [&] { timerRan = true; });
    ASSERT_TRUE(spinUntil([&] { return workerStarted && timerRan; }));

    EXPECT_TRUE(registry.stopAll(5000).isEmpty());
    EXPECT_TRUE(workerLeft);
    // After stopAll, starts and fireTimer are refused, and none of the late callbacks runs within
    // 20 ms.
    EXPECT_TRUE(registry.isStopping());
    EXPECT_EQ(registry.threadCount(), 0);

    std::atomic<bool> lateRan = false;
    EXPECT_FALSE(registry.startWorker(QStringLiteral("late"), [&] { lateRan = true; }));
    EXPECT_FALSE(registry.startTimerThread(QStringLiteral("late"), 1, [&] { lateRan = true; }));
    EXPECT_FALSE(registry.fireTimer(QStringLiteral("token")));
    tavik::test::spinFor(20);
    EXPECT_FALSE(lateRan);
}

namespace {

// What the thread-end hook saw; the hook is process-wide, so it reports here.
std::mutex endedMutex;
// Names of the threads on which the hook ran, guarded by endedMutex because the hook runs on
// several threads.
std::set<QString> endedThreads;
std::atomic<bool> cacheWorkDone = false;

// Installed as the thread-end hook; the check on cacheWorkDone shows that the cache worker's hook
// runs only after its work function has returned.
void recordThreadEnd()
{
    std::lock_guard lock(endedMutex);
    endedThreads.insert(QThread::currentThread()->objectName());
    if (QThread::currentThread()->objectName() == "cache") {
        EXPECT_TRUE(cacheWorkDone.load()) << "the hook runs after the work";
    }
}

} // namespace

// A thread's per-thread library state is released on that thread before the
// join returns, so nothing of it is left to be torn down while the process
// exits.
TEST(ThreadRegistry, theThreadEndHookRunsOnEveryThreadBeforeTheJoinReturns)
{
    // The hook is static, so it is set before any thread starts and cleared at the end so it does
    // not outlast this test.
    ThreadRegistry::setThreadEndHook(&recordThreadEnd);
    {
        ThreadRegistry registry;
        std::atomic<bool> timerRan = false;
        registry.startWorker(QStringLiteral("cache"), [&] {
            QThread::msleep(20);
            cacheWorkDone = true;
        });
        registry.startTimerThread(QStringLiteral("token"), 1, [&] { timerRan = true; });
        ASSERT_TRUE(spinUntil([&] { return timerRan.load(); }));
        EXPECT_TRUE(registry.stopAll(5000).isEmpty());
        std::lock_guard lock(endedMutex);
        // Comparing right after stopAll returns checks that both hooks, the timer thread's
        // included, ran before the joins finished.
        EXPECT_EQ(endedThreads,
                  std::set<QString>({ QStringLiteral("cache"), QStringLiteral("token") }));
    }
    ThreadRegistry::setThreadEndHook(nullptr);
}

// stubborn ignores interruption and waits only on release, so the first stopAll times out on it
// and returns its name, while polite ends and is removed; threadCount then counts only the
// survivor.
TEST(ThreadRegistry, stopAllNamesThreadsThatOutlastTheTimeout)
{
    ThreadRegistry registry;
    std::atomic<bool> release = false;
    registry.startWorker(QStringLiteral("stubborn"), [&] {
        while (!release)
            QThread::msleep(1);
    });
    registry.startWorker(QStringLiteral("polite"), [] {
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(1);
    });

    // Long enough for the polite one to notice on a loaded machine.
    EXPECT_EQ(registry.stopAll(2000), QStringList({ QStringLiteral("stubborn") }));
    EXPECT_EQ(registry.threadCount(), 1);
    release = true;
    // After release, a second stopAll, called with -1, joins the survivor and leaves no thread;
    // stopAll may be called again on a stopping registry.
    EXPECT_TRUE(registry.stopAll(-1).isEmpty());
    EXPECT_EQ(registry.threadCount(), 0);
}

// With no stopAll, leaving the scope alone must request interruption and join, since left turns
// true only after the worker saw the request.
TEST(ThreadRegistry, destructionJoinsWhatStillRuns)
{
    std::atomic<bool> left = false;
    {
        ThreadRegistry registry;
        registry.startWorker(QStringLiteral("w"), [&] {
            while (!QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(1);
            left = true;
        });
    }
    EXPECT_TRUE(left);
}

TEST(ThreadRegistry, aWorkerWaitingInAnEventLoopOfItsOwnIsWokenByTheStop)
{
    // No timer wakes these loops: the stop alone has to end them, also one
    // the worker enters only after the stop was asked for.
    const struct
    {
        const char *name;
        bool entersAfterTheStop;
    } cases[] = { { "waiting in the loop", false }, { "entering the loop late", true } };
    for (const auto &c : cases) {
        ThreadRegistry registry;
        std::atomic<bool> started = false, left = false;
        registry.startWorker(QString::fromLatin1(c.name), [&, late = c.entersAfterTheStop] {
            started = true;
            while (late && !QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(1);
            // A bare QEventLoop that nothing quits: exec returns only if the stop ends it, so left
            // becomes true only then.
            QEventLoop().exec();
            left = true;
        });
        ASSERT_TRUE(spinUntil([&] { return started.load(); }));
        // In the early case the sleep gives the worker time to be inside exec before the stop is
        // requested.
        if (!c.entersAfterTheStop)
            QThread::msleep(20);
        EXPECT_TRUE(registry.stopAll(10000).isEmpty()) << c.name;
        EXPECT_TRUE(left) << c.name;
    }
}

namespace {
// Warning texts captured while recordWarning is the installed Qt message handler.
QStringList g_warnings;
// Keeps only QtWarningMsg messages; other types are dropped, not passed on to the previous
// handler.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings << message;
}
} // namespace

TEST(ThreadRegistry, destructionAbandonsAThreadThatIgnoresTheStopAndSaysSo)
{
    // Shared, so that the abandoned thread finds its flags after the test.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto left = std::make_shared<std::atomic<bool>>(false);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    {
        // Built with 50; destruction must give up on stubborn, which only release ends, and warn
        // with its name, while polite returns at once and is never named.
        ThreadRegistry registry(50);
        registry.startWorker(QStringLiteral("stubborn"), [release, left] {
            while (!*release)
                QThread::msleep(1);
            *left = true;
        });
        registry.startWorker(QStringLiteral("polite"), [] {});
    }
    // The previous handler is restored before the checks, so their failures print through it.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(*left);
    EXPECT_TRUE(g_warnings.filter(QStringLiteral("abandoning"))
                    .join(QString())
                    .contains(QStringLiteral("stubborn")))
        << g_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(g_warnings.join(QString()).contains(QStringLiteral("polite")));

    // The abandoned thread's object is still alive: it runs on to its end.
    *release = true;
    // Setting release after the registry is gone lets the abandoned worker finish; the shared_ptr
    // copies in its lambda keep both flags valid for it.
    EXPECT_TRUE(spinUntil([&] { return left->load(); }));
}
