#include "sync/AddedFeeds.h"
#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/ReaderItemId.h"

#include <QRegularExpression>

namespace tavik::test {
namespace {

enum class Pass {
    FirstSync,
    Refresh,
    FullCycle,
};

const char *nameOf(Pass pass)
{
    switch (pass) {
    case Pass::FirstSync:
        return "firstSync";
    case Pass::Refresh:
        return "refresh";
    case Pass::FullCycle:
        return "fullCycle";
    }
    return "";
}

bool isItemsRequest(const TestHttpRequest &request)
{
    return request.path == ContentsRoute && !isFriendsItems(request);
}

// Not a fresh one: reading it elsewhere ends "fresh" at the service, and a
// row stored before keeps it (the reconciliation clears it only for items
// in neither list), so that the flag would tell when the row was stored
// rather than what the service says.
qint64 subscribedUnreadItem(const ReaderAccount &account, int skip)
{
    for (const SampleItem &item : account.items()) {
        if (account.isSubscribed(item.streamId) && account.isUnread(item) && !item.readStateLocked
            && !item.streams.contains(QStringLiteral("state/com.google/fresh")) && skip-- == 0)
            return item.id;
    }
    return 0;
}

} // namespace

// A small account, so that a pass makes few requests: the stop is pressed
// at each of them.
class StoppedPassTest : public SyncEngineTest
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    // `count` items of subscribed feeds, ids from `firstId`, crawled a
    // minute ago: before the stamp of the pass that lists them, by more than
    // the refresh's overlap, so that only that pass lists them.
    QList<qint64> addNewItems(ReaderAccount &account, qint64 firstId, int count)
    {
        QStringList feeds;
        for (const SampleFeed &feed : account.feeds()) {
            if (feed.subscribed)
                feeds.append(feed.streamId);
        }
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            SampleItem item;
            item.id = firstId + i;
            item.streamId = feeds.at(i % feeds.size());
            item.title = QStringLiteral("New item %1").arg(item.id);
            item.link = QStringLiteral("http://example.com/new/%1").arg(item.id);
            item.body = QStringLiteral("<p>New item.</p>");
            item.crawlUsec = (m_clock.unixSeconds() - 60) * 1000000 + i;
            account.addItem(item);
            ids.append(item.id);
        }
        return ids;
    }

    // Feeds subscribed elsewhere, each with `items` items older than any
    // stamp: only the request for the feed's first ids lists them.
    QStringList addFeeds(ReaderAccount &account, const QString &name, int feeds, int items)
    {
        QStringList added;
        for (int n = 0; n < feeds; ++n) {
            SampleFeed feed;
            feed.htmlUrl = QStringLiteral("http://%1%2.example.org/").arg(name).arg(n);
            feed.streamId = QStringLiteral("feed/") + feed.htmlUrl + QStringLiteral("atom.xml");
            feed.title = QStringLiteral("Added %1 %2").arg(name).arg(n);
            feed.sortId = ReaderAccount::sortIdFor(feed.streamId);
            account.feeds().append(feed);
            SampleAccountGenerator::addItemsForNewFeed(
                account, feed, items, (m_clock.unixSeconds() - 3 * 86400) * 1000000);
            added.append(feed.streamId);
        }
        return added;
    }

    void markRead(ReaderAccount &account, qint64 id)
    {
        if (SampleItem *item = account.item(id))
            account.addStream(*item, QStringLiteral("state/com.google/read"),
                              m_clock.unixSeconds() * 1000000);
    }

    int storedOf(const QStringList &feeds)
    {
        int stored = 0;
        for (const QString &feed : feeds)
            stored += count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ?"),
                            { feed });
        return stored;
    }

    void run(Pass pass)
    {
        if (pass == Pass::Refresh)
            runRefresh();
        else
            runFullCycle();
    }

    // After a first sync, `count` new items (ids from 0x7700000000000000)
    // that a refresh lists, storing their ids and moving its stamp past
    // them; the stop is pressed as it asks for the first of their items.
    QList<qint64> stopARefreshAtItsNewItems(int count)
    {
        runFullCycle();
        m_clock.advance(700);
        QList<qint64> items;
        m_service->withState([&](ReaderServiceState &state) {
            items = addNewItems(*state.account, 0x7700000000000000LL, count);
        });
        runWatched(Pass::Refresh,
                   [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
                       if (isItemsRequest(request))
                           stopOn(request, service);
                       return false;
                   });
        return items;
    }

    // Runs `pass`; `onRequest` is told of each request the stand-in gets
    // meanwhile, numbered from 1, before it is answered, and answers
    // whether it changed the account.
    void runWatched(
        Pass pass,
        const std::function<bool(int, const TestHttpRequest &, ReaderServiceState &)> &onRequest)
    {
        int arrived = 0;
        m_service->withState([&](ReaderServiceState &state) {
            state.beforeAnswer = [&](const TestHttpRequest &request, ReaderServiceState &service) {
                return onRequest(++arrived, request, service);
            };
        });
        run(pass);
        ASSERT_TRUE(spinUntil([this] { return m_engine->isIdle(); }, 120000));
        m_engine->state().isCurrentlyLoading = false;
        m_service->withState([](ReaderServiceState &state) {
            state.beforeAnswer = nullptr;
            state.failures.clear();
        });
    }
};

namespace {

// What changes at the service as the pass begins; more reads and a star
// follow a few requests later in both.
enum class Change {
    // Items that only this pass lists.
    NewItems,
    // Feeds subscribed elsewhere, with older items only the request for
    // their first ids lists.
    AddedFeeds,
};

struct StopRow
{
    Pass pass;
    Change change;
    bool readAhead;
    // The stops of this row: every request whose number is `shard` modulo
    // StopShards. Together the shards stop at every request of the pass.
    int shard;
};

// Each row runs its stops in one test case, within its time limit under
// the sanitizers on two cores.
constexpr int StopShards = 8;

std::string rowName(const StopRow &row)
{
    return std::string(nameOf(row.pass))
        + (row.change == Change::NewItems ? "WithNewItems" : "WithAddedFeeds")
        + (row.readAhead ? "ReadingAhead" : "OneAtATime") + "Stops" + std::to_string(row.shard)
        + "Mod" + std::to_string(StopShards);
}

void PrintTo(const StopRow &row, std::ostream *out)
{
    *out << rowName(row);
}

QList<StopRow> stopRows()
{
    QList<StopRow> rows;
    for (const Pass pass : { Pass::FirstSync, Pass::Refresh, Pass::FullCycle }) {
        for (const Change change : { Change::NewItems, Change::AddedFeeds }) {
            // A first sync has nothing to compare its subscriptions with.
            if (pass == Pass::FirstSync && change == Change::AddedFeeds)
                continue;
            for (const bool readAhead : { false, true }) {
                for (int shard = 0; shard < StopShards; ++shard)
                    rows.append({ pass, change, readAhead, shard });
            }
        }
    }
    return rows;
}

} // namespace

// The service changes while the pass runs: new items, or feeds subscribed
// elsewhere, and an item read as it begins; another item read and one
// starred a few requests later. The stop is pressed as the stand-in
// receives the pass's Nth request, for every N: each step that stores,
// stamps or remembers a reply comes after a request of its own, so every
// one of them is cut off somewhere. The next refresh and the next full
// cycle must then leave the store the pass leaves without the stop.
class StopEveryStepTest : public StoppedPassTest, public testing::WithParamInterface<StopRow>
{
protected:
    // What a run leaves after the pass (stopped at its `stopAt`th request,
    // or not at all with 0), the next refresh and the next full cycle; the
    // number of requests the pass made goes to `requests`.
    QMap<QString, QStringList> runStoppedAt(const StopRow &row, int stopAt, int *requests)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(row.readAhead);
        nameTags();
        if (row.pass != Pass::FirstSync) {
            runFullCycle();
            m_clock.advance(row.pass == Pass::Refresh ? 700 : 3600);
        }
        // The account changes at the pass's first request and again a few
        // requests later, or after the pass when it stopped before.
        bool changedFirst = false;
        bool changedAgain = false;
        runWatched(row.pass,
                   [&](int arrived, const TestHttpRequest &request, ReaderServiceState &service) {
                       bool changed = false;
                       if (arrived == 1) {
                           changeFirst(row.change, *service.account);
                           changedFirst = changed = true;
                       }
                       if (arrived == ChangeAgainAt) {
                           changeAgain(*service.account);
                           changedAgain = changed = true;
                       }
                       if (arrived == stopAt)
                           stopOn(request, service);
                       *requests = arrived;
                       return changed;
                   });
        m_service->withState([&](ReaderServiceState &state) {
            if (!changedFirst)
                changeFirst(row.change, *state.account);
            if (!changedAgain)
                changeAgain(*state.account);
        });
        m_clock.advance(700);
        runRefresh();
        m_clock.advance(3600);
        runFullCycle();
        return withoutStamps(normalisedStore(
            m_service->port(), { QStringLiteral("subscriptionID"), QStringLiteral("author") }));
    }

    void changeFirst(Change change, ReaderAccount &account)
    {
        if (change == Change::NewItems)
            addNewItems(account, 0x7500000000000000LL, 6);
        else
            addFeeds(account, QStringLiteral("early"), 2, 3);
        markRead(account, subscribedUnreadItem(account, 0));
    }

    // Nothing new to list: the next refresh lists nothing that the pass had
    // not listed.
    void changeAgain(ReaderAccount &account)
    {
        markRead(account, subscribedUnreadItem(account, 1));
        const qint64 starred = subscribedUnreadItem(account, 2);
        account.addStream(*account.item(starred), QStringLiteral("state/com.google/starred"),
                          m_clock.unixSeconds() * 1000000);
    }

    static constexpr int ChangeAgainAt = 8;
};

TEST_P(StopEveryStepTest, theNextRefreshAndFullCycleLeaveTheStoreOfAnUnstoppedPass)
{
    const StopRow &row = GetParam();
    int requests = 0;
    const QMap<QString, QStringList> unstopped = runStoppedAt(row, 0, &requests);
    ASSERT_GT(requests, ChangeAgainAt);
    ASSERT_GT(unstopped.value(QStringLiteral("main.articles")).size(), 50);
    const int unstoppedRequests = requests;
    for (int stopAt = 1; stopAt <= unstoppedRequests; ++stopAt) {
        if (stopAt % StopShards != row.shard)
            continue;
        SCOPED_TRACE(QStringLiteral("stopped at request %1 of %2")
                         .arg(stopAt)
                         .arg(unstoppedRequests)
                         .toStdString());
        expectSameStore(unstopped, runStoppedAt(row, stopAt, &requests));
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StopEveryStepTest, testing::ValuesIn(stopRows()),
                         [](const testing::TestParamInfo<StopRow> &info) {
                             return rowName(info.param);
                         });

// Two feeds subscribed elsewhere, each with 30 items older than any stamp,
// which only the request for a feed's first ids lists; the stop is pressed
// as the first one's is on its way. The next pass, of either kind, stores
// their items, and nothing is left recorded.
TEST_F(StoppedPassTest, aStopWhileAnAddedFeedIsLoadedLeavesItsItemsToTheNextPass)
{
    for (const Pass pass : { Pass::Refresh, Pass::FullCycle }) {
        for (const bool readAhead : { false, true }) {
            SCOPED_TRACE(std::string(nameOf(pass)) + (readAhead ? ", reading ahead" : ""));
            startOver();
            m_engine->context().readAhead.setEnabled(readAhead);
            runFullCycle();
            QStringList added;
            m_service->withState([&](ReaderServiceState &state) {
                added = addFeeds(*state.account, QStringLiteral("added"), 2, 30);
            });
            const QByteArray firstIds = "?" + AddedFeeds::fragment(added.first()).toUtf8();
            bool stopped = false;
            m_clock.advance(3600);
            runWatched(pass, [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
                if (request.path == IdsRoute && request.target.contains(firstIds)) {
                    stopped = true;
                    stopOn(request, service);
                }
                return false;
            });
            ASSERT_TRUE(stopped);
            EXPECT_EQ(storedOf(added), 0);

            for (const Pass next :
                 { pass, pass == Pass::Refresh ? Pass::FullCycle : Pass::Refresh }) {
                SCOPED_TRACE(std::string("then a ") + nameOf(next));
                m_clock.advance(700);
                run(next);
                EXPECT_EQ(storedOf(added), 60);
            }
            EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM addedFeeds")), 0);
        }
    }
}

// 300 new items, more than one batch; the stop is pressed as the refresh
// asks for the first of their items, after their ids were stored and the
// stamp moved past them. The next pass loads them, whatever it lists; once
// none waits, a refresh asks for no items at all.
TEST_F(StoppedPassTest, idsAStoppedRefreshListedAreLoadedByTheNextPassWhateverItLists)
{
    for (const Pass next : { Pass::Refresh, Pass::FullCycle }) {
        for (const bool readAhead : { false, true }) {
            SCOPED_TRACE(std::string(nameOf(next)) + (readAhead ? ", reading ahead" : ""));
            startOver();
            m_engine->context().readAhead.setEnabled(readAhead);
            const QList<qint64> items = stopARefreshAtItsNewItems(300);
            ASSERT_EQ(stored(items), 0);
            ASSERT_EQ(waiting(), 300);

            m_clock.advance(700);
            run(next);
            EXPECT_EQ(stored(items), 300);
            EXPECT_EQ(waiting(), 0);

            m_service->clearRequests();
            clearPosted();
            m_clock.advance(700);
            runRefresh();
            const QList<TestHttpRequest> requests = m_service->requests();
            EXPECT_FALSE(std::any_of(requests.cbegin(), requests.cend(), isItemsRequest));
            // The one of the subscription resync.
            EXPECT_EQ(posted(QStringLiteral("wouldyoureloadsidebarplease")), 1);
        }
    }
}

// A first sync stopped as it asks for its first items leaves every id it
// listed waiting. The next cycle, a first sync again, lists the reading
// list from the beginning, which names them all once more: each item is
// asked for once all the same (but the newest, which the cycle's last
// one-item list queues again in every first sync), and every one is stored.
TEST_F(StoppedPassTest, aFirstSyncAfterAStoppedOneAsksForEachItemOnce)
{
    static const QRegularExpression idField(QStringLiteral("(?:^|&)i=(-?[0-9]+)(?=&)"));
    for (const bool readAhead : { false, true }) {
        SCOPED_TRACE(readAhead ? "reading ahead" : "one at a time");
        startOver();
        m_engine->context().readAhead.setEnabled(readAhead);
        bool stopped = false;
        runWatched(Pass::FirstSync,
                   [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
                       if (!stopped && isItemsRequest(request)) {
                           stopped = true;
                           stopOn(request, service);
                       }
                       return false;
                   });
        ASSERT_TRUE(stopped);
        ASSERT_EQ(count(QStringLiteral("SELECT count(1) FROM articles")), 0);
        const int listed = waiting();
        ASSERT_GT(listed, 0);

        m_service->clearRequests();
        m_clock.advance(3600);
        runFullCycle();
        QHash<QString, int> asked;
        for (const TestHttpRequest &request : m_service->requests(ContentsRoute)) {
            if (isFriendsItems(request))
                continue;
            QRegularExpressionMatchIterator field
                = idField.globalMatch(QString::fromLatin1(request.body));
            while (field.hasNext())
                ++asked[field.next().captured(1)];
        }
        // The recommendations are a load of their own, into a table of
        // their own: an item recommended is asked for by it as well.
        QSet<QString> recommended;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT postID FROM memdb.recommarticles")))
            recommended.insert(row.stringForColumnIndex(0));
        QStringList newest;
        onWorker([&] {
            newest = m_connector.getJSONIDsForFeed(
                QStringLiteral("s=user/-/state/com.google/reading-list&"), QStringLiteral("0"),
                QStringLiteral("1"));
        });
        ASSERT_EQ(newest.size(), 1);
        QStringList askedTwice;
        for (auto id = asked.cbegin(); id != asked.cend(); ++id) {
            if (id.value() > 1 && !recommended.contains(postID(id.key().toLongLong()))
                && id.key() != newest.first())
                askedTwice.append(id.key());
        }
        EXPECT_EQ(askedTwice, QStringList());
        EXPECT_GE(asked.size(), listed);
        EXPECT_EQ(waiting(), 0);
    }
}

// Items reach the service after a full cycle listed its reading list, and
// its feed batches list them; the stop comes as the cycle asks for their
// items. The next refresh, whose lists begin after them, loads them.
TEST_F(StoppedPassTest, idsAStoppedCycleListedAreLoadedByTheNextRefresh)
{
    runFullCycle();
    m_clock.advance(3600);
    QList<qint64> items;
    runWatched(
        Pass::FullCycle, [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
            if (items.isEmpty() && request.path == IdsRoute && request.target.contains("&n=50&")) {
                items = addNewItems(*service.account, 0x7700000000000000LL, 3);
                return true;
            }
            if (!items.isEmpty() && isItemsRequest(request)
                && request.body.contains("i=" + ReaderItemId::decimal(items.first()).toUtf8()
                                         + "&"))
                stopOn(request, service);
            return false;
        });
    ASSERT_EQ(items.size(), 3);
    ASSERT_EQ(stored(items), 0);
    ASSERT_EQ(waiting(), 3);

    m_clock.advance(700);
    runRefresh();
    EXPECT_EQ(stored(items), 3);
    EXPECT_EQ(waiting(), 0);
}

// The service no longer has the newest 260 of 300 waiting ids, and a new
// item comes before every refresh, so that the gone ids share batches with
// ones the service answers. A batch of gone ids stores nothing, and the 40
// behind it are stored all the same. The gone ids are asked for twice by
// every load (with the others, then by themselves) while younger than two
// hours, then given up: they are not asked for for ever.
TEST_F(StoppedPassTest, waitingIdsTheServiceNoLongerAnswersHoldUpNoneAndAreGivenUpAfterTwoHours)
{
    const QList<qint64> items = stopARefreshAtItsNewItems(300);
    ASSERT_EQ(waiting(), 300);
    // The newest are the last added.
    const QList<qint64> gone = items.mid(40);
    const QList<qint64> kept = items.mid(0, 40);
    m_service->withState([&](ReaderServiceState &state) {
        for (const qint64 id : gone)
            ASSERT_TRUE(state.account->removeItem(id));
    });
    const auto askedFor = [this](const QList<qint64> &ids) {
        int asked = 0;
        for (const TestHttpRequest &request : m_service->requests(ContentsRoute)) {
            for (const qint64 id : ids)
                asked += request.body.contains("i=" + ReaderItemId::decimal(id).toUtf8() + "&");
        }
        return asked;
    };
    qint64 nextId = 0x7800000000000000LL;
    const auto refreshWithANewItem = [&] {
        m_service->clearRequests();
        m_service->withState([&](ReaderServiceState &state) {
            SampleItem item = *state.account->item(kept.first());
            item.id = nextId++;
            item.crawlUsec = m_clock.unixSeconds() * 1000000;
            state.account->addItem(item);
        });
        runRefresh();
    };

    m_clock.advance(700);
    refreshWithANewItem();
    EXPECT_EQ(stored(kept), 40);
    EXPECT_EQ(stored(gone), 0);
    EXPECT_EQ(waiting(), 260);

    m_clock.advance(700);
    refreshWithANewItem();
    EXPECT_EQ(askedFor(gone), 2 * 260);
    EXPECT_EQ(waiting(), 260);

    // Two hours after they were crawled: asked for once more, given up.
    m_clock.advance(2 * 3600);
    refreshWithANewItem();
    EXPECT_EQ(askedFor(gone), 2 * 260);
    EXPECT_EQ(waiting(), 0);

    m_clock.advance(700);
    refreshWithANewItem();
    EXPECT_EQ(askedFor(gone), 0);
    EXPECT_EQ(waiting(), 0);
}

// A feed is unsubscribed elsewhere while ids of its new items wait: the full
// cycle loads them before it drops the feed's articles, as it would have
// dropped them had the refresh not been stopped.
TEST_F(StoppedPassTest, aFullCycleLoadsWaitingIdsBeforeDroppingTheArticlesOfAFeedGoneElsewhere)
{
    const QList<qint64> items = stopARefreshAtItsNewItems(300);
    ASSERT_EQ(waiting(), 300);
    QString gone;
    QList<qint64> ofOthers;
    m_service->withState([&](ReaderServiceState &state) {
        gone = state.account->item(items.first())->streamId;
        state.account->feed(gone)->subscribed = false;
        for (const qint64 id : items) {
            if (state.account->item(id)->streamId != gone)
                ofOthers.append(id);
        }
    });
    ASSERT_LT(ofOthers.size(), items.size());

    m_clock.advance(3600);
    runFullCycle();
    EXPECT_EQ(stored(ofOthers), ofOthers.size());
    EXPECT_EQ(stored(items), ofOthers.size());
}

// The stop comes while the refresh's reconciliation waits for the unread
// list: that reconciliation did not happen, and the refresh two minutes
// later, well within the ten minutes between two, reconciles.
TEST_F(StoppedPassTest, aReconciliationTheStopCutShortIsDueAtTheNextRefresh)
{
    // Not sent ahead: the reconciliation itself waits for it.
    m_engine->context().readAhead.setEnabled(false);
    runFullCycle();
    m_clock.advance(700);
    const auto isUnreadList = [](const TestHttpRequest &request) {
        return request.path == IdsRoute
            && request.target.contains("?s=user/-/state/com.google/reading-list&xt=");
    };
    bool stopped = false;
    runWatched(Pass::Refresh,
               [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
                   if (isUnreadList(request)) {
                       stopped = true;
                       stopOn(request, service);
                   }
                   return false;
               });
    ASSERT_TRUE(stopped);

    m_service->clearRequests();
    m_clock.advance(120);
    runRefresh();
    const QList<TestHttpRequest> requests = m_service->requests(IdsRoute);
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(), isUnreadList));
}

// Recommendations a pass did not load stay due: a cycle loads them at its
// end, and one stopped after its first reconciliation leaves them as they
// were before it began; a refresh stopped while it loads them leaves them
// due too. The next refresh that reconciles loads them.
TEST_F(StoppedPassTest, recommendationsAStoppedPassDidNotLoadStayDue)
{
    const struct
    {
        const char *name;
        Pass pass;
        // After the first sync, which loaded them.
        qint64 passAfterSeconds;
        QByteArray stopAt;
    } cases[] = {
        // A folder's list: the cycle's first reconciliation is over.
        { "a cycle", Pass::FullCycle, 3600, "label%2F" },
        { "a refresh", Pass::Refresh, 2800, "?s=pop/topic/" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startOver();
        // Not sent ahead: the step that loads them waits for their list.
        m_engine->context().readAhead.setEnabled(false);
        runFullCycle();
        m_clock.advance(testCase.passAfterSeconds);
        bool stopped = false;
        runWatched(testCase.pass,
                   [&](int, const TestHttpRequest &request, ReaderServiceState &service) {
                       if (request.path == IdsRoute && request.target.contains(testCase.stopAt)) {
                           stopped = true;
                           stopOn(request, service);
                       }
                       return false;
                   });
        ASSERT_TRUE(stopped);

        // Past the ten minutes between two reconciliations, within the 45
        // between two loads of the recommendations.
        m_service->clearRequests();
        m_clock.advance(700);
        runRefresh();
        const QList<TestHttpRequest> requests = m_service->requests(IdsRoute);
        EXPECT_TRUE(
            std::any_of(requests.cbegin(), requests.cend(), [](const TestHttpRequest &request) {
                return request.target.contains("?s=pop/topic/");
            }));
    }
}

// The friends' items do not come (the request fails) while a refresh lists
// a new item: the friends' stamp stays where it was, so that the next full
// cycle asks for the share again.
TEST_F(StoppedPassTest, aFriendsShareWhoseItemsNeverCameIsAskedForAgain)
{
    runFullCycle();
    m_clock.advance(700);
    qint64 shared = 0;
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        addNewItems(account, 0x7700000000000000LL, 1);
        shared = subscribedUnreadItem(account, 0);
        account.item(shared)->shares.append(
            { account.friends().first().userId, (m_clock.unixSeconds() - 60) * 1000000 });
        InjectedFailure cut;
        cut.times = 1;
        cut.matching = "broadcast-friends";
        cut.cutMidBody = true;
        state.failures.insert(ContentsRoute, cut);
    });
    runRefresh();
    const QString friendsOf = QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? AND "
                                             "broadcastFriends = 1");
    ASSERT_EQ(count(friendsOf, { ReaderItemId::atomId(shared) }), 0);

    m_clock.advance(3600);
    runFullCycle();
    EXPECT_EQ(count(friendsOf, { ReaderItemId::atomId(shared) }), 1);
}

} // namespace tavik::test
