#include "reading/MarkAllAsRead.h"
#include "sync/FolderTagEntries.h"
#include "sync/UnsubscribedFeeds.h"
#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/ReaderItemId.h"

namespace tavik::test {

namespace {

bool isLoadedItems(const TestHttpRequest &request)
{
    return request.path == ContentsRoute && !isFriendsItems(request);
}

QByteArray itemField(qint64 id)
{
    return "i=" + ReaderItemId::decimal(id).toUtf8() + "&";
}

} // namespace

// The loader's rows against a service that answers partly, fails or
// changes while a pass asks it for items.
class ItemLoadTest : public SyncEngineTest
{
protected:
    // Enough items for two batches and a part of a third.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(30); }

    // An item of a subscribed feed, crawled `ageSeconds` ago.
    qint64 addItem(ReaderAccount &account, qint64 id, qint64 ageSeconds,
                   const QString &streamId = {})
    {
        QString feed = streamId;
        for (const SampleFeed &sample : account.feeds()) {
            if (feed.isEmpty() && sample.subscribed)
                feed = sample.streamId;
        }
        addSampleItem(account, id, (m_clock.unixSeconds() - ageSeconds) * 1000000, feed);
        return id;
    }

    // Id rows marked done whose item was never stored.
    static int givenUp()
    {
        return count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched = 1 AND "
                                    "atomicID NOT IN (SELECT substr(postID, -16) FROM articles)"));
    }

    int timesAskedFor(qint64 id)
    {
        int asked = 0;
        for (const TestHttpRequest &request : m_service->requests(ContentsRoute))
            asked += request.body.contains(itemField(id));
        return asked;
    }

    // Runs `work` with `onRequest` told of each request before it is
    // answered (answering whether it changed the account).
    void
    watched(const std::function<void()> &work,
            const std::function<bool(const TestHttpRequest &, ReaderServiceState &)> &onRequest)
    {
        m_service->withState([&](ReaderServiceState &state) { state.beforeAnswer = onRequest; });
        work();
        ASSERT_TRUE(spinUntil([this] { return m_engine->isIdle(); }, 120000));
        m_engine->state().isCurrentlyLoading = false;
        m_service->withState([](ReaderServiceState &state) {
            state.beforeAnswer = nullptr;
            state.failures.clear();
            state.itemsPerReply = 0;
        });
    }

    QMap<QString, QStringList> store()
    {
        return withoutStamps(normalisedStore(
            m_service->port(), { QStringLiteral("subscriptionID"), QStringLiteral("author") }));
    }
};

namespace {

enum class Perturbation {
    None,
    // A new and an old item gone from the service for one items reply.
    LeftOutOnce,
    // At most 100 items to a reply; the loader asks for 250.
    CappedReplies,
    // One items request answered 500 with a text.
    ServerError,
    // The batch holding the newest item and its asking again answered 200
    // with a text that is no item list (a proxy's page).
    NoItemList,
    // Every request for the batch holding the newest item drops the
    // connection, for the whole pass.
    FailingBatch,
    // Every items request fails for the whole pass.
    ItemsServiceDown,
};

struct LoadRow
{
    Perturbation perturbation;
    bool readAhead;
};

std::string loadRowName(const LoadRow &row)
{
    static const char *const names[]
        = { "unperturbed", "leftOutOnce",  "cappedReplies",   "serverError",
            "noItemList",  "failingBatch", "itemsServiceDown" };
    return std::string(names[int(row.perturbation)])
        + (row.readAhead ? "ReadingAhead" : "OneAtATime");
}

void PrintTo(const LoadRow &row, std::ostream *out)
{
    *out << loadRowName(row);
}

QList<LoadRow> loadRows()
{
    QList<LoadRow> rows;
    for (const Perturbation perturbation :
         { Perturbation::LeftOutOnce, Perturbation::CappedReplies, Perturbation::ServerError,
           Perturbation::NoItemList, Perturbation::FailingBatch, Perturbation::ItemsServiceDown }) {
        for (const bool readAhead : { false, true })
            rows.append({ perturbation, readAhead });
    }
    return rows;
}

} // namespace

// The window marks items read while a list asked for before is on its way:
// the state changes (an item kept unread at the service), the items of ids
// listed again, the friends' shared items, or the items of new ids that a
// refresh or a full cycle listed before the mark-all, read one at a time or
// three at once. Applied
// afterwards, and after the next refresh and full cycle, every stored row
// is read or unread as the service has it: what the mark-all covers is
// read; another feed's items and an item newer than the mark-all stay
// unread.
TEST_F(ItemLoadTest, aMarkAllAsReadWhileAListIsOnItsWayKeepsItsReads)
{
    enum class Held {
        StateChanges,
        ItemsListedAgain,
        FriendsItems,
        NewItemsOfARefresh,
        NewItemsOfAFullCycle
    };
    const struct
    {
        const char *name;
        Held held;
        // "concurrentupdates"; none: nothing is read ahead.
        const char *concurrentUpdates;
        // The mark-all covers the new items' first feed only, and one of
        // its new items is newer than the mark-all.
        bool oneFeed;
    } cases[] = {
        { "state changes", Held::StateChanges, nullptr, false },
        { "items listed again", Held::ItemsListedAgain, nullptr, false },
        { "the friends' shared items", Held::FriendsItems, nullptr, false },
        { "a full cycle's new items, one at a time", Held::NewItemsOfAFullCycle, "1", false },
        { "a full cycle's new items, reading ahead", Held::NewItemsOfAFullCycle, "3", false },
        { "a refresh's new items, one at a time", Held::NewItemsOfARefresh, "1", false },
        { "a refresh's new items, reading ahead", Held::NewItemsOfARefresh, "3", false },
        { "a refresh's new items, none read ahead", Held::NewItemsOfARefresh, nullptr, false },
        { "a refresh's new items, one feed marked", Held::NewItemsOfARefresh, nullptr, true },
    };
    // The stored rows whose read state is not the service's.
    const auto unlikeTheService = [this] {
        QHash<QString, bool> unread;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items())
                unread.insert(postID(item.id), state.account->isUnread(item));
        });
        QStringList differing;
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT postID, unread FROM articles"))) {
            const QString stored = row.stringForColumn(QStringLiteral("postID"));
            const auto service = unread.constFind(stored);
            if (service != unread.cend() && *service != row.boolForColumn(QStringLiteral("unread")))
                differing.append(stored);
        }
        return differing;
    };
    const auto unreadOf = [](const QList<qint64> &ids) {
        QList<qint64> unread;
        for (const qint64 id : ids) {
            if (count(
                    QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? AND unread = 1"),
                    { postID(id) })
                > 0)
                unread.append(id);
        }
        return unread;
    };
    constexpr qint64 FirstNewItem = 0x7800000000000000LL;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        m_engine->context().readAhead.setEnabled(c.concurrentUpdates != nullptr);
        if (c.concurrentUpdates)
            UserDefaults::standardUserDefaults().setString(
                QStringLiteral("concurrentupdates"), QString::fromLatin1(c.concurrentUpdates));
        runFullCycle();
        QByteArray path = ContentsRoute;
        QByteArray matching = "i=";
        std::function<void()> pass = [this] {
            m_engine->itemIds().loadAllIDsFromGoogleSince(
                QString::number(NowSeconds - 3 * 86400),
                QStringLiteral("s=user/-/state/com.google/reading-list&"), QStringLiteral("10000"),
                false, ItemIds::IncrementalPass);
            m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass);
        };
        QString marked = SyncContext::ReadingList;
        // Five new items of each of two feeds.
        QList<qint64> newItems;
        // Those the mark-all does not cover.
        QList<qint64> staysUnread;
        if (c.held == Held::StateChanges) {
            // Fresh articles kept unread at the service: the state changes
            // list them.
            path = IdsRoute;
            matching = "kept-unread";
            pass = [this] {
                m_engine->stateChanges().updateStateChangesFromGoogleSince(
                    QString::number(NowSeconds - 600), {});
            };
            m_service->withState([&](ReaderServiceState &state) {
                ReaderAccount &account = *state.account;
                int kept = 0;
                for (const SampleItem &item : account.items()) {
                    if (kept < 5 && account.isSubscribed(item.streamId)
                        && item.streams.contains(QStringLiteral("state/com.google/fresh"))) {
                        account.addStream(*account.item(item.id),
                                          QStringLiteral("state/com.google/kept-unread"),
                                          m_clock.unixSeconds() * 1000000);
                        ++kept;
                    }
                }
                ASSERT_EQ(kept, 5);
            });
        } else if (c.held == Held::FriendsItems) {
            matching = "broadcast-friends";
            pass = [this] {
                m_engine->itemIds().loadFriendsSharedArticlesFromGoogleSince(QStringLiteral("0"),
                                                                             QStringLiteral("500"));
            };
        } else if (c.held != Held::ItemsListedAgain) {
            // Within ten minutes of the cycle's reconciliation: the refresh
            // leaves the unread state as its items came.
            m_clock.advance(300);
            m_service->withState([&](ReaderServiceState &state) {
                ReaderAccount &account = *state.account;
                QStringList feeds;
                for (const SampleFeed &feed : account.feeds()) {
                    if (feed.subscribed)
                        feeds.append(feed.streamId);
                }
                for (int i = 0; i < 10; ++i) {
                    newItems.append(addItem(account, FirstNewItem + i, 60 - i, feeds.at(i % 2)));
                    if (c.oneFeed && i % 2 == 1)
                        staysUnread.append(newItems.last());
                }
                if (c.oneFeed) {
                    marked = feeds.first();
                    // Crawled an hour after the mark-all.
                    newItems.append(addItem(
                        account, FirstNewItem + 10,
                        m_clock.unixSeconds() - QDateTime::currentSecsSinceEpoch() - 3600, marked));
                    staysUnread.append(newItems.last());
                }
            });
            matching = itemField(FirstNewItem);
            if (c.held == Held::NewItemsOfARefresh)
                pass = [this] { m_engine->refresh().updateUnreadCountAuthed(); };
            else
                pass = [this] { m_engine->fullCacheCycle().cacheAllFeedsInBackgroundAuthed(); };
        }
        ASSERT_GT(count(QStringLiteral("SELECT count(1) FROM articles WHERE unread = 1")), 0);

        std::atomic<bool> released { false };
        InjectedFailure held;
        held.times = 1;
        held.matching = matching;
        held.heldUntil = [&released] { return released.load(); };
        m_service->injectFailure(path, held);
        m_service->clearRequests();
        std::atomic<bool> done { false };
        std::thread worker([&] {
            pass();
            done = true;
        });
        ASSERT_TRUE(spinUntil(
            [&] {
                for (const TestHttpRequest &request : m_service->requests(path)) {
                    if (request.target.contains(matching) || request.body.contains(matching))
                        return true;
                }
                return false;
            },
            30000));
        // The window's mark-all: the service first, then the store.
        MarkAllAsRead(std::shared_ptr<GoogleConnector>(&m_connector, [](GoogleConnector *) {}),
                      m_sidebar.get())
            .markAllArticlesRead(marked);
        EXPECT_EQ(unlikeTheService(), QStringList()) << "before the list is applied";
        released = true;
        spinUntil([&] { return done.load(); }, 60000);
        worker.join();
        ASSERT_TRUE(spinUntil([this] { return m_engine->isIdle(); }, 120000));
        m_engine->state().isCurrentlyLoading = false;
        EXPECT_EQ(stored(newItems), newItems.size());
        EXPECT_EQ(unreadOf(newItems), staysUnread);
        EXPECT_EQ(unlikeTheService(), QStringList());

        m_clock.advance(700);
        runRefresh();
        EXPECT_EQ(unlikeTheService(), QStringList()) << "after a refresh";
        runFullCycle();
        EXPECT_EQ(unlikeTheService(), QStringList()) << "after a full cycle";
    }
}

// A first sync of the sample account (some six hundred items, a new one
// among them) whose items replies are perturbed; then a refresh and a full
// cycle against the service as it is. The store then holds what it holds
// after an unperturbed run, and nothing was given up on the way.
class PerturbedLoadTest : public ItemLoadTest, public testing::WithParamInterface<LoadRow>
{
protected:
    struct Run
    {
        // After the first sync.
        int stored = 0;
        int waiting = 0;
        int givenUp = 0;
        // After the refresh and the full cycle.
        QMap<QString, QStringList> store;
    };

    // `stopAtItems`: the stop is pressed as the Nth request for items comes
    // in (0: never); how many came goes to m_itemsRequests.
    Run run(Perturbation perturbation, bool readAhead, int stopAtItems = 0)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(readAhead);
        nameTags();
        qint64 oldItem = 0;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            addItem(account, NewItem, 60);
            for (const SampleItem &item : account.items()) {
                if (oldItem == 0 && account.isSubscribed(item.streamId)
                    && item.crawlUsec < (m_clock.unixSeconds() - 2 * 86400) * 1000000)
                    oldItem = item.id;
            }
            InjectedFailure failure;
            switch (perturbation) {
            case Perturbation::CappedReplies:
                state.itemsPerReply = 100;
                break;
            case Perturbation::ServerError:
                failure.statusCode = 500;
                failure.times = 1;
                failure.matching = itemField(NewItem);
                state.failures.insert(ContentsRoute, failure);
                break;
            case Perturbation::NoItemList:
                failure.statusCode = 200;
                failure.times = 2;
                failure.matching = itemField(NewItem);
                state.failures.insert(ContentsRoute, failure);
                break;
            case Perturbation::FailingBatch:
                failure.dropConnection = true;
                failure.matching = itemField(NewItem);
                state.failures.insert(ContentsRoute, failure);
                break;
            case Perturbation::ItemsServiceDown:
                failure.dropConnection = true;
                state.failures.insert(ContentsRoute, failure);
                break;
            case Perturbation::None:
            case Perturbation::LeftOutOnce:
                break;
            }
        });
        EXPECT_NE(oldItem, 0);
        m_oldItem = oldItem;

        // Left out: taken from the account as a reply is made for it, back
        // before the next request is answered.
        QList<qint64> toLeaveOut;
        if (perturbation == Perturbation::LeftOutOnce)
            toLeaveOut = { NewItem, oldItem };
        QList<SampleItem> out;
        m_itemsRequests = 0;
        watched([this] { runFullCycle(); },
                [&](const TestHttpRequest &request, ReaderServiceState &service) {
                    bool changed = false;
                    for (const SampleItem &item : std::as_const(out))
                        service.account->addItem(item);
                    changed = !out.isEmpty();
                    out.clear();
                    if (!isLoadedItems(request))
                        return changed;
                    if (++m_itemsRequests == stopAtItems)
                        stopOn(request, service);
                    for (qsizetype i = toLeaveOut.size() - 1; i >= 0; --i) {
                        if (request.body.contains(itemField(toLeaveOut.at(i)))) {
                            out.append(*service.account->item(toLeaveOut.at(i)));
                            service.account->removeItem(toLeaveOut.takeAt(i));
                            changed = true;
                        }
                    }
                    return changed;
                });
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : std::as_const(out))
                state.account->addItem(item);
        });
        EXPECT_TRUE(toLeaveOut.isEmpty());

        Run result;
        result.stored = count(QStringLiteral("SELECT count(1) FROM articles"));
        result.waiting = waiting();
        result.givenUp = givenUp();
        m_clock.advance(700);
        runRefresh();
        m_clock.advance(3600);
        runFullCycle();
        result.store = store();
        return result;
    }

    static constexpr qint64 NewItem = 0x7600000000000001LL;
    qint64 m_oldItem = 0;
    int m_itemsRequests = 0;
};

TEST_P(PerturbedLoadTest, theNextRefreshAndFullCycleStoreWhatAnUnperturbedRunStores)
{
    const LoadRow &row = GetParam();
    const Run unperturbed = run(Perturbation::None, row.readAhead);
    ASSERT_GT(unperturbed.stored, 2 * 250);
    ASSERT_EQ(unperturbed.waiting, 0);

    const Run perturbed = run(row.perturbation, row.readAhead);
    // Nothing is given up on a reply that left ids out or on a failure.
    EXPECT_EQ(perturbed.givenUp, unperturbed.givenUp);
    switch (row.perturbation) {
    case Perturbation::LeftOutOnce:
    case Perturbation::CappedReplies:
        // Asked for again within the pass.
        EXPECT_EQ(perturbed.stored, unperturbed.stored);
        EXPECT_EQ(perturbed.waiting, 0);
        EXPECT_EQ(stored({ NewItem, m_oldItem }), 2);
        break;
    case Perturbation::FailingBatch:
        // Only the failing batch waits; the batches behind it are stored.
        EXPECT_GT(perturbed.waiting, 0);
        EXPECT_LE(perturbed.waiting, 250);
        EXPECT_GE(perturbed.stored, unperturbed.stored - 250);
        break;
    case Perturbation::ItemsServiceDown:
        EXPECT_GT(perturbed.waiting, 0);
        break;
    case Perturbation::ServerError:
    case Perturbation::NoItemList:
    case Perturbation::None:
        break;
    }
    expectSameStore(unperturbed.store, perturbed.store);
}

// The items replies capped at 100 again, so that ids are asked for again
// by themselves, and the stop pressed as the Nth request for items comes in,
// for every N: what the load did not finish waits, nothing is given up, and
// the next refresh and full cycle leave the store of an unstopped run.
TEST_F(PerturbedLoadTest, aStopAtAnyItemsRequestOfACappedLoadLeavesTheRestToTheNextPasses)
{
    const Run unperturbed = run(Perturbation::None, false);
    run(Perturbation::CappedReplies, false);
    const int itemsRequests = m_itemsRequests;
    ASSERT_GT(itemsRequests, 5);
    for (int stopAt = 1; stopAt <= itemsRequests && !HasFailure(); ++stopAt) {
        SCOPED_TRACE(QStringLiteral("stopped at items request %1 of %2")
                         .arg(stopAt)
                         .arg(itemsRequests)
                         .toStdString());
        const Run stopped = run(Perturbation::CappedReplies, false, stopAt);
        EXPECT_EQ(stopped.givenUp, unperturbed.givenUp);
        expectSameStore(unperturbed.store, stopped.store);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PerturbedLoadTest, testing::ValuesIn(loadRows()),
                         [](const testing::TestParamInfo<LoadRow> &info) {
                             return loadRowName(info.param);
                         });

// With the service down, the load ends after two failed requests in a row
// instead of working through every batch.
TEST_F(ItemLoadTest, aLoadEndsAfterTwoFailedRequestsInARow)
{
    m_engine->context().readAhead.setEnabled(false);
    // Four batches of ids waiting.
    for (qint64 id = 1; id <= 4 * 250; ++id)
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("INSERT INTO articleIDs (genericID,atomicID,timestamp,fetched) VALUES "
                           "(?,?,?,0)"),
            { id, ItemIds::atomicIDFromGenericID(QString::number(id)),
              (NowSeconds - 86400) * 1000000 });
    InjectedFailure down;
    down.statusCode = 503;
    m_service->injectFailure(ContentsRoute, down);
    m_service->clearRequests();
    onWorker(
        [this] { m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass); });
    EXPECT_EQ(m_service->requests(ContentsRoute).size(), 2);
    EXPECT_EQ(givenUp(), 0);
}

// An old id the service lists and then no longer has: asked for, asked for
// again by itself, given up (it is older than two hours); no pass asks for
// it again.
TEST_F(ItemLoadTest, anOldIdTheServiceNoLongerHasIsGivenUpAfterTwoRepliesAndAskedNoMore)
{
    for (const bool readAhead : { false, true }) {
        SCOPED_TRACE(readAhead ? "reading ahead" : "one at a time");
        startOver();
        m_engine->context().readAhead.setEnabled(readAhead);
        qint64 gone = 0;
        m_service->withState([&](ReaderServiceState &state) {
            gone = addItem(*state.account, 0x7600000000000002LL, 3 * 86400);
        });
        watched([this] { runFullCycle(); },
                [&](const TestHttpRequest &request, ReaderServiceState &service) {
                    return isLoadedItems(request) && request.body.contains(itemField(gone))
                        && service.account->removeItem(gone);
                });
        EXPECT_EQ(timesAskedFor(gone), 2);
        EXPECT_EQ(stored({ gone }), 0);
        EXPECT_EQ(waiting(), 0);
        EXPECT_EQ(givenUp(), 1);

        m_service->clearRequests();
        m_clock.advance(700);
        runRefresh();
        m_clock.advance(3600);
        runFullCycle();
        EXPECT_EQ(timesAskedFor(gone), 0);
    }
}

namespace {

enum class Unsubscribed {
    InTheWindow,
    AtTheService,
};

struct UnsubscribeRow
{
    Unsubscribed where;
    bool fullCycleNext;
};

std::string unsubscribeRowName(const UnsubscribeRow &row)
{
    return std::string(row.where == Unsubscribed::InTheWindow ? "inTheWindow" : "atTheService")
        + (row.fullCycleNext ? "ThenAFullCycle" : "ThenARefresh");
}

void PrintTo(const UnsubscribeRow &row, std::ostream *out)
{
    *out << unsubscribeRowName(row);
}

} // namespace

// New items of a feed (one of them starred) and of another wait in the store:
// the refresh that listed them was stopped at some request, or its items
// requests failed. The feed is unsubscribed from, in the window or at the
// service, and then a refresh or a full cycle runs. The store is the one
// left when the unsubscribe came after the items were stored: the feed's
// items are gone but the starred one, the other feed's are there.
class UnsubscribeWhileWaitingTest : public ItemLoadTest,
                                    public testing::WithParamInterface<UnsubscribeRow>
{
protected:
    // A small account, so that the refresh makes few requests.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    enum class Refresh {
        Whole,
        StoppedAtARequest,
        ItemsFailing,
    };

    // The store after the refresh (its `stopAt`th request stopped, or its
    // items requests failing), the unsubscribe and the next pass; the
    // refresh's number of requests goes to `requests`.
    QMap<QString, QStringList> runWith(const UnsubscribeRow &row, Refresh refresh, int stopAt,
                                       int *requests)
    {
        startOver();
        // One request at a time, so that the Nth request is the same step
        // in every run.
        m_engine->context().readAhead.setEnabled(false);
        nameTags();
        runFullCycle();
        m_clock.advance(700);
        QString gone;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            QStringList subscribed;
            for (const SampleFeed &feed : account.feeds()) {
                if (feed.subscribed)
                    subscribed.append(feed.streamId);
            }
            gone = subscribed.first();
            for (int i = 0; i < 30; ++i)
                addItem(account, FirstNewItem + i, 60 - i, gone);
            for (int i = 0; i < 10; ++i)
                addItem(account, FirstNewItem + 100 + i, 60 - i, subscribed.last());
            account.addStream(*account.item(FirstNewItem + 3),
                              QStringLiteral("state/com.google/starred"),
                              m_clock.unixSeconds() * 1000000);
        });
        int arrived = 0;
        m_listedAt = 0;
        watched([this] { runRefresh(); },
                [&](const TestHttpRequest &request, ReaderServiceState &service) {
                    ++arrived;
                    if (request.path == IdsRoute
                        && request.target.contains("?s=user/-/state/com.google/reading-list&"))
                        m_listedAt = arrived;
                    if (refresh == Refresh::StoppedAtARequest && arrived == stopAt)
                        stopOn(request, service);
                    if (refresh == Refresh::ItemsFailing && isLoadedItems(request)) {
                        InjectedFailure cut;
                        cut.times = 1;
                        cut.cutMidBody = true;
                        service.failures.insert(request.path, cut);
                    }
                    return false;
                });
        *requests = arrived;

        if (row.where == Unsubscribed::AtTheService) {
            m_service->withState(
                [&](ReaderServiceState &state) { state.account->feed(gone)->subscribed = false; });
        } else {
            unsubscribeInTheWindow(gone);
        }
        m_clock.advance(700);
        if (row.fullCycleNext)
            runFullCycle();
        else
            runRefresh();
        // Nothing of the feed but what its unsubscribe keeps.
        EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ? AND ")
                            + UnsubscribedFeeds::Dropped,
                        { gone }),
                  0);
        return store();
    }

    static constexpr qint64 FirstNewItem = 0x7700000000000000LL;
    // The request that listed the new items, in the last run.
    int m_listedAt = 0;
};

TEST_P(UnsubscribeWhileWaitingTest, theFeedsWaitingItemsGoAsItsStoredOnesDo)
{
    const UnsubscribeRow &row = GetParam();
    int requests = 0;
    const QMap<QString, QStringList> whole = runWith(row, Refresh::Whole, 0, &requests);
    ASSERT_GT(requests, 5);
    EXPECT_EQ(stored({ FirstNewItem + 3 }), 1);
    // A refresh stopped before it listed them leaves them to no one: the
    // feed is gone from the reading list by the next pass.
    const int listedAt = m_listedAt;
    ASSERT_GT(listedAt, 0);
    {
        SCOPED_TRACE("its items requests failing");
        int failing = 0;
        expectSameStore(whole, runWith(row, Refresh::ItemsFailing, 0, &failing));
    }
    const int wholeRequests = requests;
    for (int stopAt = listedAt + 1; stopAt <= wholeRequests && !HasFailure(); ++stopAt) {
        SCOPED_TRACE(QStringLiteral("stopped at request %1 of %2")
                         .arg(stopAt)
                         .arg(wholeRequests)
                         .toStdString());
        expectSameStore(whole, runWith(row, Refresh::StoppedAtARequest, stopAt, &requests));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsubscribeWhileWaitingTest,
                         testing::Values(UnsubscribeRow { Unsubscribed::InTheWindow, false },
                                         UnsubscribeRow { Unsubscribed::InTheWindow, true },
                                         UnsubscribeRow { Unsubscribed::AtTheService, false },
                                         UnsubscribeRow { Unsubscribed::AtTheService, true }),
                         [](const testing::TestParamInfo<UnsubscribeRow> &info) {
                             return unsubscribeRowName(info.param);
                         });

} // namespace tavik::test
