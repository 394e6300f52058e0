#include "data/archives/OfflineWriteQueue.h"
#include "data/archives/WritesOnTheirWay.h"
#include "data/records/Article.h"
#include "reading/ArticleStateActions.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"
#include "sync/Reconciliation.h"
#include "tests/sync/SyncEngineFixture.h"

#include <optional>
#include <thread>

namespace tavik::test {
namespace {

const QString Read = QStringLiteral("state/com.google/read");
const QString KeptUnread = QStringLiteral("state/com.google/kept-unread");
const QString Starred = QStringLiteral("state/com.google/starred");
const QString Liked = QStringLiteral("state/com.google/like");

// The steps of a pass that mirror the service's flags into the store.
enum class Step { StateChanges, Rewrite };

// The user's change, the flag it leaves in the store (the service starts
// with the other value) and the first step that would undo it.
struct Case
{
    const char *name;
    ArticleStateChange change;
    const char *column;
    bool value;
    Step undoneBy;
};

const Case Cases[] = {
    { "read", ArticleStateChange::Read, "unread", false, Step::StateChanges },
    { "unread", ArticleStateChange::UnRead, "unread", true, Step::StateChanges },
    { "star", ArticleStateChange::Favor, "favored", true, Step::StateChanges },
    { "unstar", ArticleStateChange::UnFavor, "favored", false, Step::StateChanges },
    { "like", ArticleStateChange::Like, "like", true, Step::Rewrite },
};

class WritesOnTheirWayTest : public SyncEngineTest
{
protected:
    // A change made elsewhere, now.
    void setAtService(qint64 id, const QString &column, bool value)
    {
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            SampleItem &item = *account.item(id);
            const qint64 now = m_clock.unixSeconds() * 1000000;
            const auto put = [&](const QString &stream, bool in) {
                in ? account.addStream(item, stream, now) : account.removeStream(item, stream, now);
            };
            if (column == QLatin1String("unread")) {
                put(Read, !value);
                put(KeptUnread, value);
            } else {
                put(column == QLatin1String("favored") ? Starred : Liked, value);
            }
        });
    }

    bool atService(qint64 id, const QString &column)
    {
        bool value = false;
        m_service->withState([&](ReaderServiceState &state) {
            const SampleItem &item = *state.account->item(id);
            if (column == QLatin1String("unread"))
                value = state.account->isUnread(item);
            else
                value = item.streams.contains(column == QLatin1String("favored") ? Starred : Liked);
        });
        return value;
    }

    static int stored(qint64 id, const char *column)
    {
        return count(
            QStringLiteral("SELECT %1 FROM articles WHERE postID = ?").arg(QLatin1String(column)),
            { postID(id) });
    }

    static void store(qint64 id, const char *column, bool value)
    {
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET %1 = ? WHERE postID = ?")
                .arg(QLatin1String(column)),
            { value, postID(id) });
    }

    // Each case's item keeps the user's value; an item of the same values
    // but no write follows the service once `step` has run.
    void expectTheUsersState(const QList<qint64> &items, const QList<qint64> &controls,
                             std::optional<Step> step, const char *when)
    {
        SCOPED_TRACE(when);
        for (qsizetype i = 0; i < qsizetype(std::size(Cases)); ++i) {
            SCOPED_TRACE(Cases[i].name);
            EXPECT_EQ(stored(items[i], Cases[i].column), int(Cases[i].value));
            if (step && Cases[i].undoneBy <= *step) {
                EXPECT_EQ(stored(controls[i], Cases[i].column), int(!Cases[i].value));
            }
        }
    }

    // A stored row rewritten from the service's items, as a pass does for
    // the ids it lists again.
    void rewriteRows()
    {
        onWorker([this] {
            m_engine->itemIds().loadAllIDsFromGoogleSince(
                QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
                QStringLiteral("10000"), false, ItemIds::IncrementalPass);
            m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
        });
    }
};

// Each case's write waits for its edit token while the pass applies the
// service's state changes, checks the stars, rewrites the rows and asks for
// the unread list; it is delivered before that list's reply comes. Beside
// each case an item with the same store and service values but no write of
// the user's shows that the steps mirror the service.
TEST_F(WritesOnTheirWayTest, theStoreKeepsTheUsersStateWhileItsWriteIsOnItsWayAndAfter)
{
    const qsizetype caseCount = qsizetype(std::size(Cases));
    runFullCycle();
    const QList<qint64> items = storedItems(2 * caseCount);
    ASSERT_EQ(items.size(), 2 * caseCount);
    const QList<qint64> controls = items.mid(caseCount);
    const qint64 now = m_clock.unixSeconds();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Case &c = Cases[i % caseCount];
        setAtService(items[i], QLatin1String(c.column), !c.value);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET fresh = 1, published = ? WHERE postID = ?"),
            { now - 3600, postID(items[i]) });
        store(items[i], c.column, !c.value);
    }

    // The user's changes; the first write's token reply is held, the others
    // wait behind it.
    std::atomic<bool> tokenReleased { false };
    m_service->clearRequests();
    m_service->injectFailure("/reader/api/0/token",
                             { .times = 1, .heldUntil = [&] { return tokenReleased.load(); } });
    ArticleStateActions actions(
        std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector));
    for (qsizetype i = 0; i < caseCount; ++i) {
        const ArticlePtr article = Article::create();
        article->setPostID(postID(items[i]));
        article->setFeedID(postID(items[i]));
        actions.perform(Cases[i].change, article);
    }
    for (qsizetype i = 0; i < caseCount; ++i)
        store(controls[i], Cases[i].column, Cases[i].value);
    ASSERT_TRUE(spinUntil([&] {
        for (qsizetype i = 0; i < caseCount; ++i) {
            if (stored(items[i], Cases[i].column) != int(Cases[i].value))
                return false;
        }
        return m_service->requests("/reader/api/0/token").size() == 1;
    }));

    // During the pass the service changes elsewhere: each item is set again
    // to the value the user is changing, so the listings name it anew.
    for (qsizetype i = 0; i < items.size(); ++i)
        setAtService(items[i], QLatin1String(Cases[i % caseCount].column),
                     !Cases[i % caseCount].value);
    m_clock.advance(60);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
    });
    expectTheUsersState(items, controls, Step::StateChanges,
                        "after the state changes and the star check");

    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET title = 'before the rewrite' WHERE postID IN (SELECT "
                       "value FROM json_each(?))"),
        { JsonList::ofStrings([&] {
            QStringList ids;
            for (const qint64 id : items)
                ids.append(postID(id));
            return ids;
        }()) });
    rewriteRows();
    for (const qint64 id : items)
        EXPECT_NE(
            single(QStringLiteral("SELECT title FROM articles WHERE postID = ?"), { postID(id) }),
            QStringLiteral("before the rewrite"));
    expectTheUsersState(items, controls, Step::Rewrite, "after the rows were rewritten");

    // The unread list is asked for with every write still on its way, and
    // its reply (made then) comes after they were delivered.
    std::atomic<bool> listReleased { false };
    m_service->injectFailure(
        "/reader/api/0/stream/items/ids",
        { .times = 1, .matching = "xt=", .heldUntil = [&] { return listReleased.load(); } });
    m_clock.advance(Reconciliation::ThrottleSeconds);
    std::atomic<bool> reconciled { false };
    std::thread reconciliation([&] {
        m_engine->reconciliation().updateUnreadChangesFromGoogle();
        reconciled = true;
    });
    ASSERT_TRUE(spinUntil([&] {
        for (const TestHttpRequest &request :
             m_service->requests("/reader/api/0/stream/items/ids")) {
            if (request.target.contains("xt="))
                return true;
        }
        return false;
    }));
    expectTheUsersState(items, controls, Step::Rewrite, "with the unread list on its way");
    tokenReleased = true;
    EXPECT_TRUE(spinUntil(
        [&] { return m_service->requests("/reader/api/0/edit-tag").size() == caseCount; }));
    actions.waitUntilIdle();
    EXPECT_FALSE(reconciled.load());
    for (qsizetype i = 0; i < caseCount; ++i)
        EXPECT_EQ(atService(items[i], QLatin1String(Cases[i].column)), Cases[i].value)
            << Cases[i].name;
    expectTheUsersState(items, controls, Step::Rewrite, "once the writes were delivered");
    listReleased = true;
    spinUntil([&] { return reconciled.load(); }, 120000);
    reconciliation.join();
    expectTheUsersState(items, controls, Step::Rewrite, "after the unread list delivered late");
    EXPECT_EQ(WritesOnTheirWay::count(), 0);
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);

    // The next pass mirrors the service, which has the user's state now.
    m_clock.advance(Reconciliation::ThrottleSeconds);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
        m_engine->reconciliation().updateUnreadChangesFromGoogle();
    });
    rewriteRows();
    expectTheUsersState(items, controls, Step::Rewrite, "after the next pass");
}

} // namespace
} // namespace tavik::test
