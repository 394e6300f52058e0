#include "data/archives/OfflineWriteQueue.h"
#include "data/records/Article.h"
#include "sync/InfoStamps.h"
#include "tests/sync/SyncEngineFixture.h"

#include <QThread>
#include <memory>
#include <thread>

namespace tavik::test {
namespace {

const QByteArray SignInRoute = "/reader/api/0/user-info";
const QByteArray EditTagRoute = "/reader/api/0/edit-tag";

class StopPressedTest : public SyncEngineTest
{
protected:
    void pressStop()
    {
        m_engine->state().isCurrentlyLoading = true;
        m_engine->reloadButtonPressed();
        m_engine->state().isCurrentlyLoading = false;
    }

    // A refresh as its timer runs it, sign-in probe first; on a thread of
    // Qt's, as the probe may wait on its event loop.
    std::unique_ptr<QThread> startRefresh(std::atomic<bool> &ended)
    {
        std::unique_ptr<QThread> thread(QThread::create([this, &ended] {
            m_engine->refresh().updateUnreadCount();
            ended = true;
        }));
        thread->start();
        return thread;
    }

    qsizetype requestsBut(const QByteArray &route)
    {
        qsizetype others = 0;
        for (const TestHttpRequest &request : m_service->requests())
            others += request.path == route ? 0 : 1;
        return others;
    }
};

// Where the stop comes while a pass starts: the pass does not go on past
// its sign-in probe, sends nothing, stamps nothing and starts no refresh,
// as when the stop comes a moment later. The next pass runs to its end: a
// stop is never kept for a pass that was not running.
TEST_F(StopPressedTest, aStopWhileAPassStartsEndsItAndNoLaterPass)
{
    const struct
    {
        const char *name;
        bool refresh;
        // Pressed once the sign-in request came in; otherwise as soon as
        // the cycle was asked for, before its worker may have run.
        bool atTheSignIn;
    } cases[] = {
        { "a cycle, at once", false, false },
        { "a cycle, at its sign-in", false, true },
        { "a refresh, at its sign-in", true, true },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startOver();
        // Pressed while nothing runs: it stops nothing that starts later.
        pressStop();
        if (testCase.refresh) {
            runFullCycle();
            m_clock.advance(700);
        }
        const QStringList stampsBefore = stamps();
        m_service->clearRequests();
        clearPosted();

        std::atomic<bool> signInReleased { false };
        m_service->injectFailure(
            SignInRoute, { .times = 1, .heldUntil = [&] { return signInReleased.load(); } });
        std::atomic<bool> refreshEnded { false };
        std::unique_ptr<QThread> refresh;
        if (testCase.refresh) {
            refresh = startRefresh(refreshEnded);
        } else {
            ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
        }
        const auto ended = [&] {
            return testCase.refresh ? refreshEnded.load() : !m_engine->fullCacheCycle().isRunning();
        };
        const bool signInCame = !testCase.atTheSignIn
            || spinUntil([&] { return !m_service->requests(SignInRoute).isEmpty(); });
        pressStop();
        // The sign-in's reply is still held: only the stop ends the pass.
        const bool endedByTheStop = spinUntil(ended, 8000);
        signInReleased = true;
        spinUntil(ended, 120000);
        if (refresh)
            refresh->wait();
        m_service->clearFailures();
        ASSERT_TRUE(signInCame);
        EXPECT_TRUE(endedByTheStop);
        EXPECT_EQ(requestsBut(SignInRoute), 0);
        EXPECT_EQ(stamps(), stampsBefore);
        EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 0);
        EXPECT_EQ(posted(GoogleConnector::NetworkActivityStartNotification),
                  posted(GoogleConnector::NetworkActivityStopNotification));

        SCOPED_TRACE("the next pass");
        clearPosted();
        m_clock.advance(700);
        if (testCase.refresh) {
            std::atomic<bool> nextEnded { false };
            const std::unique_ptr<QThread> next = startRefresh(nextEnded);
            spinUntil([&] { return nextEnded.load(); }, 120000);
            next->wait();
            EXPECT_EQ(m_service->requests("/reader/api/0/unread-count").size(), 1);
        } else {
            runFullCycle();
            EXPECT_FALSE(InfoStamps::read(InfoStamps::LastArticlesIDRefresh).isEmpty());
            EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 1);
        }
    }
}

// The stop ends the replay of a queued write while its request is on its
// way; the write keeps all its tries (the eleventh try would have been its
// last) and the next replay delivers it.
TEST_F(StopPressedTest, aStopDuringTheReplayIsNoTryOfTheWrite)
{
    for (const int triesBefore : { 0, 10 }) {
        SCOPED_TRACE(triesBefore);
        startOver();
        runFullCycle();
        m_clock.advance(700);
        qint64 id = 0;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (id == 0 && state.account->isSubscribed(item.streamId)
                    && !item.streams.contains(QStringLiteral("state/com.google/starred")))
                    id = item.id;
            }
        });
        const ArticlePtr article = Article::create();
        article->setFeedID(postID(id));
        m_service->injectFailure(EditTagRoute, { 503 });
        onWorker([&] { m_connector.setFavor(article); });
        m_service->clearFailures();
        ASSERT_EQ(OfflineWriteQueue::pendingCount(), 1);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE gReaderActionCache SET retry = ?"), { triesBefore });
        const auto tries = [] {
            return count(QStringLiteral("SELECT retry FROM gReaderActionCache WHERE done = 0"));
        };

        std::atomic<bool> replyReleased { false };
        m_service->clearRequests();
        m_service->injectFailure(EditTagRoute,
                                 { .times = 1, .heldUntil = [&] { return replyReleased.load(); } });
        std::atomic<bool> refreshEnded { false };
        std::thread refresh([&] {
            m_engine->refresh().updateUnreadCountAuthed();
            refreshEnded = true;
        });
        const bool replaying
            = spinUntil([&] { return !m_service->requests(EditTagRoute).isEmpty(); });
        pressStop();
        const bool endedByTheStop = spinUntil([&] { return refreshEnded.load(); }, 8000);
        replyReleased = true;
        spinUntil([&] { return refreshEnded.load(); }, 120000);
        refresh.join();
        m_service->clearFailures();
        ASSERT_TRUE(replaying);
        EXPECT_TRUE(endedByTheStop);
        EXPECT_EQ(OfflineWriteQueue::pendingCount(), 1);
        EXPECT_EQ(tries(), triesBefore);

        onWorker([this] { m_engine->checkForUnsendActions(); });
        EXPECT_EQ(m_service->requests(EditTagRoute).size(), 2);
        EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);
    }
}

} // namespace
} // namespace tavik::test
