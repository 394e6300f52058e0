/*
 * Tests NotificationCenter, which delivers posts by name and object filter to observers in the
 * order they were added. An empty name or filter matches anything. Observers are removed by token,
 * or with a context QObject when that object is destroyed. Across threads, removeObserver blocks
 * until a callback running elsewhere has returned. On the calling thread, a callback may remove
 * itself or others, or add observers, mid-post without deadlock. A thread-local query reports
 * whether the current thread is inside a callback.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using tavik::Notification;
using tavik::NotificationCenter;

namespace {

// Two instances give two distinct addresses to post as pointer objects.
struct Marker
{
};

} // namespace

TEST(NotificationCenter, deliversInTheOrderObserversWereAdded)
{
    NotificationCenter center;
    QStringList calls;
    center.addObserver(QStringLiteral("ping"), {}, [&](const Notification &) { calls << "a"; });
    // Wildcard and named observers interleave by add order, so the expected sequence is a,
    // any:ping, b:7, any2. The "other" observer never matches.
    center.addObserver({}, {}, [&](const Notification &n) { calls << "any:" + n.name; });
    center.addObserver(QStringLiteral("other"), {}, [&](const Notification &) { calls << "x"; });
    center.addObserver(QStringLiteral("ping"), {}, [&](const Notification &n) {
        calls << "b:" + n.userInfo.value(QStringLiteral("k")).toString();
    });
    center.addObserver({}, {}, [&](const Notification &) { calls << "any2"; });

    // The userInfo entry k=7 reaches the second ping observer, which records it as b:7.
    center.postNotification(QStringLiteral("ping"), {}, { { QStringLiteral("k"), 7 } });
    EXPECT_EQ(calls, QStringList({ "a", "any:ping", "b:7", "any2" }));
}

TEST(NotificationCenter, objectFilterSelectsWhichPostsArrive)
{
    NotificationCenter center;
    Marker first, second;
    struct Case
    {
        const char *label;
        // A null QVariant means no filter: every post arrives, including one with no object.
        QVariant filter;
        QStringList expected;
    } cases[] = {
        { "any object", QVariant(), { "item1", "item2", "ptr1", "ptr2", "none" } },
        { "string id", QVariant(QStringLiteral("item1")), { "item1" } },
        { "pointer", QVariant::fromValue(&first), { "ptr1" } },
    };
    const struct
    {
        const char *label;
        // Each post's object is compared with the filter, and the label is recovered by equality
        // in the callback.
        QVariant object;
    } posts[] = {
        { "item1", QStringLiteral("item1") },
        { "item2", QStringLiteral("item2") },
        { "ptr1", QVariant::fromValue(&first) },
        { "ptr2", QVariant::fromValue(&second) },
        { "none", QVariant() },
    };
    for (const Case &c : cases) {
        QStringList received;
        const auto token
            = center.addObserver(QStringLiteral("n"), c.filter, [&](const Notification &n) {
                  for (const auto &post : posts) {
                      // Matching uses QVariant equality. The string "item1" differs from "item2",
                      // and the address of first differs from the address of second.
                      if (post.object == n.object)
                          received << post.label;
                  }
              });
        for (const auto &post : posts)
            center.postNotification(QStringLiteral("n"), post.object);
        // Removing the observer before the next case leaves exactly one observer on each pass.
        center.removeObserver(token);
        // For example, the pointer filter lets only ptr1 through, and the string filter lets only
        // item1 through.
        EXPECT_EQ(received, c.expected) << c.label;
    }
}

TEST(NotificationCenter, removeWaitsForTheCallbackRunningOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered = false, removing = false, finished = false;
    std::atomic<int> calls = 0;
    const auto token = center.addObserver(QStringLiteral("n"), {}, [&](const Notification &) {
        ++calls;
        entered = true;
        // The poster thread stays inside the callback until the main thread is about to remove it.
        while (!removing)
            QThread::yieldCurrentThread();
        // Long enough for a removal that does not wait to return first.
        QThread::msleep(50);
        finished = true;
    });

    std::unique_ptr<QThread> poster(
        QThread::create([&] { center.postNotification(QStringLiteral("n")); }));
    poster->start();
    while (!entered)
        QThread::yieldCurrentThread();

    removing = true;
    // The callback is still running on the poster thread, so this call must block until it has
    // returned.
    center.removeObserver(token);
    EXPECT_TRUE(finished) << "removeObserver returned while the callback was still running";
    poster->wait();

    center.postNotification(QStringLiteral("n"));
    // calls stays 1, because the post after removal reaches no one.
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, callbacksMayRemoveAndAddObserversWhileAPostRuns)
{
    NotificationCenter center;
    QStringList calls;
    NotificationCenter::ObserverToken self = 0, later = 0;
    self = center.addObserver(QStringLiteral("n"), {}, [&](const Notification &) {
        calls << "self";
        // This runs on the posting thread inside its own callback, so waiting here would deadlock.
        center.removeObserver(self); // its own removal must not wait for itself
        // later was added after self, so this post has not reached it yet, and it is then skipped.
        center.removeObserver(later); // not yet called in this post: never is
        // An observer added during a post is not called by that post. The first post yields only
        // "self", and the second yields "added".
        center.addObserver(QStringLiteral("n"), {},
                           [&](const Notification &) { calls << "added"; });
    });
    later = center.addObserver(QStringLiteral("n"), {},
                               [&](const Notification &) { calls << "later"; });

    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, QStringList({ "self" }));
    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, QStringList({ "self", "added" }));
}

TEST(NotificationCenter, nestedPostMayRemoveTheObserverThatIsFurtherUpTheStack)
{
    NotificationCenter center;
    int outerCalls = 0;
    NotificationCenter::ObserverToken outer
        = center.addObserver(QStringLiteral("outer"), {}, [&](const Notification &) {
              ++outerCalls;
              // The nested post runs on the same thread while the outer callback is still on the
              // stack.
              center.postNotification(QStringLiteral("inner"));
          });
    center.addObserver(QStringLiteral("inner"), {},
                       [&](const Notification &) { center.removeObserver(outer); });

    center.postNotification(QStringLiteral("outer"));
    center.postNotification(QStringLiteral("outer"));
    // The second outer post finds no observer, so outerCalls stays 1.
    EXPECT_EQ(outerCalls, 1);
}

TEST(NotificationCenter, contextObserversGoAwayWithTheirContext)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver(context.get(), QStringLiteral("n"), {},
                       [&](const Notification &) { ++calls; });
    const auto removedEarly = center.addObserver(context.get(), QStringLiteral("n"), {},
                                                 [&](const Notification &) { calls += 100; });
    // A token from the context form can still be removed by hand, so the +100 callback never runs.
    center.removeObserver(removedEarly);

    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
    // Destroying the context removes its remaining observer, so calls stays 1.
    context.reset();
    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, contextDestroyedFromItsOwnCallbackDoesNotDeadlock)
{
    NotificationCenter center;
    int calls = 0;
    QObject *context = new QObject;
    center.addObserver(context, QStringLiteral("n"), {}, [&](const Notification &) {
        ++calls;
        // Deleting the context removes the very observer that is running on this thread. That
        // removal must not wait for itself.
        delete context;
    });
    center.postNotification(QStringLiteral("n"));
    center.postNotification(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, contextOutlivingTheCentreIsHarmless)
{
    // Sees whether anything still listens for its destruction.
    class Context : public QObject
    {
    public:
        bool isWatched() const
        {
            // This is true while some receiver is connected to the context's destroyed signal.
            return isSignalConnected(QMetaMethod::fromSignal(&QObject::destroyed));
        }
    };
    Context context;
    int calls = 0;
    {
        NotificationCenter center;
        center.addObserver(&context, QStringLiteral("n"), {},
                           [&](const Notification &) { ++calls; });
        center.postNotification(QStringLiteral("n"));
        // While the centre lives, it is watching the context's destruction.
        EXPECT_TRUE(context.isWatched());
    }
    EXPECT_EQ(calls, 1);
    // The centre cut its link on the way out, so the context's destruction
    // cannot reach the dead centre.
    EXPECT_FALSE(context.isWatched());
}

TEST(NotificationCenter, concurrentPostsAndRemovalsDeliverOnlyToLiveObservers)
{
    NotificationCenter center;
    constexpr int Observers = 200;
    // Each flag lives on the heap so its address stays fixed while the vector grows, because the
    // callbacks hold raw pointers.
    std::vector<std::unique_ptr<std::atomic<bool>>> removed;
    std::vector<NotificationCenter::ObserverToken> tokens;
    std::atomic<int> lateCalls = 0;
    for (int i = 0; i < Observers; ++i) {
        removed.push_back(std::make_unique<std::atomic<bool>>(false));
        std::atomic<bool> *flag = removed.back().get();
        tokens.push_back(
            center.addObserver(QStringLiteral("n"), {}, [flag, &lateCalls](const Notification &) {
                // The flag is set only after removeObserver returns, so seeing true means a call
                // started after removal.
                if (*flag)
                    ++lateCalls;
            }));
    }
    std::atomic<bool> stop = false;
    std::vector<std::unique_ptr<QThread>> posters;
    // Four posters loop on posts while the main thread removes observers one by one.
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back(QThread::create([&] {
            while (!stop)
                center.postNotification(QStringLiteral("n"));
        }));
        posters.back()->start();
    }
    for (int i = 0; i < Observers; ++i) {
        center.removeObserver(tokens[i]);
        *removed[i] = true; // from here on, a call would break the guarantee
    }
    stop = true;
    for (auto &poster : posters)
        poster->wait();
    EXPECT_EQ(lateCalls, 0);
}

// MainThread asks this to warn about runSync inside a callback on a worker.
TEST(NotificationCenter, knowsWhetherTheCallingThreadIsInsideACallback)
{
    NotificationCenter center;
    std::atomic<bool> insideOnMain = false, insideOnWorker = false;
    const auto token = center.addObserver(QStringLiteral("n"), {}, [&](const Notification &) {
        (QThread::currentThread() == qApp->thread() ? insideOnMain : insideOnWorker)
            = NotificationCenter::isInCallbackOnThisThread();
    });
    center.postNotification(QStringLiteral("n"));
    std::unique_ptr<QThread> worker(
        QThread::create([&] { center.postNotification(QStringLiteral("n")); }));
    worker->start();
    worker->wait();
    center.removeObserver(token);
    EXPECT_TRUE(insideOnMain);
    EXPECT_TRUE(insideOnWorker);
    // Outside any callback, the answer on the main thread is false.
    EXPECT_FALSE(NotificationCenter::isInCallbackOnThisThread());
}
