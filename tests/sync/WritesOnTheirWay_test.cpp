#include "data/archives/OfflineWriteQueue.h"
#include "data/archives/WritesOnTheirWay.h"
#include "data/records/Article.h"
#include "reading/ArticleStateActions.h"
#include "sync/ItemIds.h"
#include "sync/JsonList.h"
#include "sync/ReadAhead.h"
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
enum class WriteStep { StateChanges, Rewrite };

// The user's change, the flag it leaves in the store (the service starts
// with the other value) and the first step that would undo it.
struct Case
{
    const char *name;
    ArticleStateChange change;
    const char *column;
    bool value;
    WriteStep undoneBy;
};

const Case Cases[] = {
    { "read", ArticleStateChange::Read, "unread", false, WriteStep::StateChanges },
    { "unread", ArticleStateChange::UnRead, "unread", true, WriteStep::StateChanges },
    { "star", ArticleStateChange::Favor, "favored", true, WriteStep::StateChanges },
    { "unstar", ArticleStateChange::UnFavor, "favored", false, WriteStep::StateChanges },
    { "like", ArticleStateChange::Like, "like", true, WriteStep::Rewrite },
};

class WritesOnTheirWayTest : public SyncEngineTest
{
protected:
    // A write waits for its token while whole steps run; the token request
    // has its deadline, so the steps must end well inside it, also on a
    // loaded machine: a small account.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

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
                             std::optional<WriteStep> step, const char *when)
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
    expectTheUsersState(items, controls, WriteStep::StateChanges,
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
    expectTheUsersState(items, controls, WriteStep::Rewrite, "after the rows were rewritten");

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
    expectTheUsersState(items, controls, WriteStep::Rewrite, "with the unread list on its way");
    tokenReleased = true;
    EXPECT_TRUE(spinUntil(
        [&] { return m_service->requests("/reader/api/0/edit-tag").size() == caseCount; }));
    actions.waitUntilIdle();
    EXPECT_FALSE(reconciled.load());
    for (qsizetype i = 0; i < caseCount; ++i)
        EXPECT_EQ(atService(items[i], QLatin1String(Cases[i].column)), Cases[i].value)
            << Cases[i].name;
    expectTheUsersState(items, controls, WriteStep::Rewrite, "once the writes were delivered");
    listReleased = true;
    spinUntil([&] { return reconciled.load(); }, 120000);
    reconciliation.join();
    expectTheUsersState(items, controls, WriteStep::Rewrite,
                        "after the unread list delivered late");
    EXPECT_EQ(WritesOnTheirWay::count(), 0);
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);

    // The next pass mirrors the service, which has the user's state now.
    m_clock.advance(Reconciliation::ThrottleSeconds);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("0"));
        m_engine->reconciliation().updateUnreadChangesFromGoogle();
    });
    rewriteRows();
    expectTheUsersState(items, controls, WriteStep::Rewrite, "after the next pass");
}

// The steps that apply one of the service's lists to the store's flags, as
// a pass runs them.
enum class ListStep { Reconciliation, StateChanges, Items, FriendsItems };

// Which item the case writes to.
enum class Pick {
    Any,
    // The newest, whose row is in the first item batch.
    Newest,
    FriendsShare,
};

struct DeliveryCase
{
    const char *name;
    QByteArray route;
    // Only the held list's requests hold this text; empty: "i=<the item>&".
    QByteArray matching;
    ListStep step;
    Pick pick;
    ArticleStateChange change;
    const char *column;
    // The value the user's write sets; the service and the store start
    // with the other one, changed at the service just before the pass.
    bool value;
    // A fresh article of the last hour: the unread flags of such articles
    // follow the state changes and the stale-fresh clear.
    bool fresh;
};

void PrintTo(const DeliveryCase &deliveryCase, std::ostream *out)
{
    *out << deliveryCase.name;
}

const DeliveryCase DeliveryCases[] = {
    { "unreadListRead", IdsRoute, "reading-list&xt=", ListStep::Reconciliation, Pick::Any,
      ArticleStateChange::Read, "unread", false, false },
    // The read list, asked for after the delivery, no longer lists it
    // either: the item is in neither list.
    { "unreadListKeepUnreadOfAFreshArticle", IdsRoute, "reading-list&xt=", ListStep::Reconciliation,
      Pick::Any, ArticleStateChange::UnRead, "unread", true, true },
    { "readListKeepUnreadOfAFreshArticle", IdsRoute, "ids?s=user/-/state/com.google/read&n=",
      ListStep::Reconciliation, Pick::Any, ArticleStateChange::UnRead, "unread", true, true },
    { "stateChangeListStar", IdsRoute, "com.google/kept-unread&", ListStep::StateChanges, Pick::Any,
      ArticleStateChange::Favor, "favored", true, false },
    { "stateChangeListKeepUnreadOfAFreshArticle", IdsRoute, "com.google/kept-unread&",
      ListStep::StateChanges, Pick::Any, ArticleStateChange::UnRead, "unread", true, true },
    { "starredListStar", IdsRoute, "ids?s=user/-/state/com.google/starred&", ListStep::StateChanges,
      Pick::Any, ArticleStateChange::Favor, "favored", true, false },
    { "itemsLike", ContentsRoute, "", ListStep::Items, Pick::Newest, ArticleStateChange::Like,
      "like", true, false },
    { "friendsItemsLike", ContentsRoute, "broadcast-friends", ListStep::FriendsItems,
      Pick::FriendsShare, ArticleStateChange::Like, "like", true, false },
};

class DeliveredWriteTest : public WritesOnTheirWayTest,
                           public testing::WithParamInterface<DeliveryCase>
{
protected:
    qint64 pick(Pick which)
    {
        qint64 picked = 0;
        qint64 newest = 0;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (item.readStateLocked
                    || count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                             { postID(item.id) })
                        == 0)
                    continue;
                const bool subscribed = state.account->isSubscribed(item.streamId);
                if ((which == Pick::Any && subscribed && picked == 0)
                    || (which == Pick::Newest && subscribed && item.crawlUsec > newest)
                    || (which == Pick::FriendsShare && !item.shares.isEmpty() && picked == 0)) {
                    picked = item.id;
                    newest = item.crawlUsec;
                }
            }
        });
        return picked;
    }

    void runStep(ListStep step)
    {
        ReadAhead &readAhead = m_engine->context().readAhead;
        const ReadAhead::Pass pass(readAhead);
        switch (step) {
        case ListStep::Reconciliation:
            m_engine->reconciliation().updateUnreadChangesFromGoogle();
            break;
        case ListStep::StateChanges:
            m_engine->stateChanges().updateStateChangesFromGoogleSince(
                QString::number(m_changedAt));
            break;
        case ListStep::Items:
            m_engine->itemIds().loadAllIDsFromGoogleSince(
                QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
                QStringLiteral("10000"), false, ItemIds::IncrementalPass);
            m_engine->itemIds().sendFirstBatchesAhead(ItemIds::IncrementalPass);
            m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
            break;
        case ListStep::FriendsItems:
            m_engine->itemIds().sendFriendsAhead(QStringLiteral("0"), QStringLiteral("500"));
            m_engine->itemIds().loadFriendsSharedArticlesFromGoogleSince(QStringLiteral("0"),
                                                                         QStringLiteral("500"));
            break;
        }
    }

    // When the service changed the item last, before the step.
    qint64 m_changedAt = 0;
};

// The user's write is on its way when the step begins and reaches the
// service after the step asked for its list and before the list's reply
// comes: the list shows the old state, and applying it must not undo the
// write. With reads ahead the list read ahead does not count (the write was
// under way when it went out): the step's own request is the one held.
TEST_P(DeliveredWriteTest, aWriteDeliveredWhileAListIsOnItsWayKeepsItsFlag)
{
    const DeliveryCase &c = GetParam();
    for (const bool ahead : { false, true }) {
        SCOPED_TRACE(ahead ? "reads ahead" : "one at a time");
        startOver();
        m_engine->context().readAhead.setEnabled(ahead);
        runFullCycle();
        const qint64 id = pick(c.pick);
        ASSERT_NE(id, 0);
        setAtService(id, QLatin1String(c.column), c.value);
        m_clock.advance(1);
        m_changedAt = m_clock.unixSeconds();
        setAtService(id, QLatin1String(c.column), !c.value);
        store(id, c.column, !c.value);
        if (c.fresh)
            SQLiteWrapper::sharedManager().executeUpdate(
                QStringLiteral("UPDATE articles SET fresh = 1, published = ? WHERE postID = ?"),
                { m_clock.unixSeconds() - 3600, postID(id) });
        m_clock.advance(Reconciliation::ThrottleSeconds);

        // The write waits for its edit token until the step's own request
        // for the list comes in; the list's reply waits until the write was
        // delivered.
        std::atomic<bool> tokenReleased { false };
        std::atomic<bool> listReleased { false };
        std::atomic<int> listRequests { 0 };
        const int heldRequest = ahead ? 2 : 1;
        const QByteArray matching
            = c.matching.isEmpty() ? "i=" + QByteArray::number(id) + "&" : c.matching;
        m_service->clearRequests();
        m_service->injectFailure("/reader/api/0/token",
                                 { .times = 1, .heldUntil = [&] { return tokenReleased.load(); } });
        ArticleStateActions actions(
            std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector));
        const ArticlePtr article = Article::create();
        article->setPostID(postID(id));
        article->setFeedID(postID(id));
        actions.perform(c.change, article);
        ASSERT_TRUE(spinUntil([&] {
            return stored(id, c.column) == int(c.value)
                && m_service->requests("/reader/api/0/token").size() == 1;
        }));
        m_service->withState([&](ReaderServiceState &state) {
            state.beforeAnswer = [&](const TestHttpRequest &request, ReaderServiceState &service) {
                if (request.path != c.route
                    || (!request.target.contains(matching) && !request.body.contains(matching))
                    || ++listRequests != heldRequest)
                    return false;
                service.failures.insert(c.route,
                                        { .times = 1, .matching = matching, .heldUntil = [&] {
                                             return listReleased.load();
                                         } });
                tokenReleased = true;
                return false;
            };
        });

        std::atomic<bool> stepEnded { false };
        std::thread step([&] {
            runStep(c.step);
            stepEnded = true;
        });
        const bool listHeld = spinUntil([&] { return listRequests.load() >= heldRequest; });
        const bool delivered = listHeld
            && spinUntil([&] { return m_service->requests("/reader/api/0/edit-tag").size() == 1; });
        // Whatever happened, nothing is left waiting.
        tokenReleased = true;
        actions.waitUntilIdle();
        const bool stepWaited = !stepEnded.load();
        listReleased = true;
        spinUntil([&] { return stepEnded.load(); }, 120000);
        step.join();
        m_service->withState([](ReaderServiceState &state) { state.beforeAnswer = nullptr; });
        m_service->clearFailures();

        ASSERT_TRUE(listHeld) << "the step asked for the list " << listRequests.load() << " times";
        ASSERT_TRUE(delivered);
        EXPECT_TRUE(stepWaited);
        EXPECT_EQ(atService(id, QLatin1String(c.column)), c.value);
        EXPECT_EQ(stored(id, c.column), int(c.value));
        if (c.fresh) {
            EXPECT_EQ(stored(id, "fresh"), 1);
        }
        EXPECT_EQ(WritesOnTheirWay::count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DeliveredWriteTest, testing::ValuesIn(DeliveryCases),
                         [](const testing::TestParamInfo<DeliveryCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tavik::test
