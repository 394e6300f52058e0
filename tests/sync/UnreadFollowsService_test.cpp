#include "data/archives/OfflineWriteQueue.h"
#include "data/records/Article.h"
#include "data/records/LocalStateChanges.h"
#include "sync/ItemIds.h"
#include "sync/Reconciliation.h"
#include "tests/sync/SyncEngineFixture.h"

#include <limits>

namespace tavik::test {
namespace {

const QString ReadKey = QStringLiteral("state/com.google/read");
const QString KeptUnreadKey = QStringLiteral("state/com.google/kept-unread");

class UnreadFollowsServiceTest : public SyncEngineTest
{
protected:
    void setServiceUnread(qint64 id, bool unread)
    {
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            SampleItem &item = *account.item(id);
            const qint64 now = m_clock.unixSeconds() * 1000000;
            if (unread) {
                account.removeStream(item, ReadKey, now);
                account.addStream(item, KeptUnreadKey, now);
            } else {
                account.addStream(item, ReadKey, now);
            }
        });
    }

    bool serviceUnread(qint64 id)
    {
        bool unread = false;
        m_service->withState([&](ReaderServiceState &state) {
            unread = state.account->isUnread(*state.account->item(id));
        });
        return unread;
    }

    // What the reading view does on a click: the store first, then the
    // service, whose failure queues the write.
    void markLocally(qint64 id, bool unread)
    {
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET unread = ? WHERE postID = ?"),
            { unread, postID(id) });
        const ArticlePtr article = Article::create();
        article->setFeedID(postID(id));
        onWorker([&] { unread ? m_connector.setUnRead(article) : m_connector.setRead(article); });
    }

    // One refresh pass as the timer runs it, the reconciliation's wait over.
    void refreshPass()
    {
        m_clock.advance(Reconciliation::ThrottleSeconds);
        onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    }
};

TEST_F(UnreadFollowsServiceTest, theStoreFollowsTheServicesUnreadStateButKeepsTheUsersLastWord)
{
    enum class Origin { Elsewhere, OfflineWrite, FailingWrite };
    struct Case
    {
        const char *name;
        Origin origin;
        bool unreadBefore; // in the store and at the service
        bool fresh;
        qint64 ageSeconds; // published this long before the start
        bool unreadAfter; // in the store and at the service
        bool serviceAfter;
    };
    const qint64 day = 86400;
    const Case cases[] = {
        { "kept unread elsewhere, fresh", Origin::Elsewhere, false, true, day, true, true },
        { "kept unread elsewhere, older", Origin::Elsewhere, false, false, 5 * day, true, true },
        { "read elsewhere", Origin::Elsewhere, true, false, 5 * day, false, false },
        { "unread offline, service back", Origin::OfflineWrite, false, false, 5 * day, true, true },
        { "read offline, service back", Origin::OfflineWrite, true, false, 5 * day, false, false },
        // The eleventh failed replay gives the write up: the service's read wins.
        { "unread write that keeps failing", Origin::FailingWrite, false, false, 5 * day, false,
          false },
        { "kept unread elsewhere, before the cut-off", Origin::Elsewhere, false, false, 40 * day,
          false, true },
    };
    runFullCycle();
    const QList<qint64> items = storedItems(std::size(cases));
    ASSERT_EQ(items.size(), qsizetype(std::size(cases)));
    const qint64 start = m_clock.unixSeconds();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case &c = cases[i];
        setServiceUnread(items[i], c.unreadBefore);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET unread = ?, fresh = ?, published = ? WHERE "
                           "postID = ?"),
            { c.unreadBefore, c.fresh, start - c.ageSeconds, postID(items[i]) });
    }
    m_clock.advance(60);

    // The service goes down; the user's writes are queued, other clients'
    // changes reach the service.
    m_service->injectFailure("/reader/api/0/edit-tag", { 503 });
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case &c = cases[i];
        if (c.origin == Origin::Elsewhere)
            setServiceUnread(items[i], !c.unreadBefore);
        else
            markLocally(items[i], !c.unreadBefore);
        if (c.origin == Origin::FailingWrite)
            SQLiteWrapper::sharedManager().executeUpdate(
                QStringLiteral("UPDATE gReaderActionCache SET retry = 10 WHERE itemID = ?"),
                { postID(items[i]) });
    }
    refreshPass();
    // The pending writes held their flags against the service's lists.
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (cases[i].origin == Origin::OfflineWrite) {
            EXPECT_EQ(count(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                            { postID(items[i]) }),
                      int(cases[i].unreadAfter));
        }
    }

    m_service->clearFailures();
    clearPosted();
    for (int pass = 0; pass < 3; ++pass)
        refreshPass();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                        { postID(items[i]) }),
                  int(c.unreadAfter));
        EXPECT_EQ(serviceUnread(items[i]), c.serviceAfter);
    }
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);
    EXPECT_GT(posted(QStringLiteral("updatedArticleWithID")), 0);
}

// Reads the service refuses, refresh after refresh at the timer's pace: each
// pass costs them one try, whatever steps of it replay the queue, and the
// last try gives them up. The service kept the items unread, and so does the
// store from then on: the badge, set from the service's counts, counts what
// the store holds.
TEST_F(UnreadFollowsServiceTest, aRefusedReadCostsOneTryARefreshAndOnceGivenUpTheStoreFollows)
{
    runFullCycle();
    refreshPass();
    QList<qint64> items;
    for (const qint64 id : storedItems(std::numeric_limits<qsizetype>::max())) {
        if (items.size() < 3 && serviceUnread(id)
            && count(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { postID(id) })
                == 1)
            items.append(id);
    }
    ASSERT_EQ(items.size(), 3);
    const auto storeUnread
        = [] { return count(QStringLiteral("SELECT count(1) FROM articles WHERE unread = 1")); };
    const qint64 badgeBefore = m_sidebar->getBadge(SyncContext::AllUnread);
    const int storedBefore = storeUnread();

    m_service->injectFailure("/reader/api/0/edit-tag", { 503 });
    for (const qint64 id : items)
        markLocally(id, false);
    // The window counts the reads as it makes them.
    m_sidebar->setBadgeFromMain(SyncContext::AllUnread, badgeBefore - 3);
    const auto timerPass = [this] {
        m_clock.advance(120);
        onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    };
    for (int pass = 1; pass <= OfflineWriteQueue::MaxReplays; ++pass) {
        SCOPED_TRACE(pass);
        m_service->clearRequests();
        timerPass();
        EXPECT_EQ(m_service->requests("/reader/api/0/edit-tag").size(), 3);
        EXPECT_EQ(single(QStringLiteral("SELECT group_concat(DISTINCT retry) FROM "
                                        "gReaderActionCache WHERE done = 0")),
                  QString::number(pass));
        if (pass < OfflineWriteQueue::MaxReplays) {
            EXPECT_EQ(storeUnread(), storedBefore - 3);
        }
    }
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        for (const qint64 id : items) {
            EXPECT_TRUE(serviceUnread(id));
            EXPECT_EQ(count(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                            { postID(id) }),
                      1);
        }
        EXPECT_EQ(storeUnread(), storedBefore);
        EXPECT_EQ(m_sidebar->getBadge(SyncContext::AllUnread), badgeBefore);
        timerPass();
    }
}

TEST_F(UnreadFollowsServiceTest, aChangeMadeAfterTheListWasAskedForIsNotUndone)
{
    runFullCycle();
    const QList<qint64> items = storedItems(1);
    ASSERT_EQ(items.size(), 1);
    const qint64 item = items.first();
    setServiceUnread(item, true);
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET unread = 0, published = ? WHERE postID = ?"),
        { m_clock.unixSeconds() - 3600, postID(item) });
    // The user reads it while the unread list is on its way: the store's
    // read stays, whatever the list said.
    m_service->clearRequests();
    m_service->injectFailure("/reader/api/0/stream/items/ids", { 0, false, 2000, false, 1 });
    m_clock.advance(Reconciliation::ThrottleSeconds);
    std::atomic<bool> done { false };
    std::thread pass([&] {
        m_engine->reconciliation().updateUnreadChangesFromGoogle();
        done = true;
    });
    ASSERT_TRUE(spinUntil(
        [this] { return !m_service->requests("/reader/api/0/stream/items/ids").isEmpty(); }));
    LocalStateChanges::record(QStringLiteral("unread"), postID(item));
    spinUntil([&] { return done.load(); }, 120000);
    pass.join();
    EXPECT_EQ(
        count(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { postID(item) }), 0);
}

} // namespace
} // namespace tavik::test
