#include "sync/InfoStamps.h"
#include "sync/StreamEscaping.h"
#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/ReaderItemId.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tavik;
using namespace tavik::test;

namespace {

struct Failure
{
    QByteArray route;
    // What the one failing request holds (empty: no failure).
    std::function<QByteArray(ReaderServiceState &)> matching;
    // In the refresh pass, not in the first sync.
    bool inRefresh = false;
};

} // namespace

class ReadAheadTest : public SyncEngineTest
{
protected:
    // Large enough for several item batches, two feed batches and folders.
    // Items of other feeds labelled into "Folder 1" give its list rows.
    std::unique_ptr<ReaderAccount> makeAccount() override
    {
        auto account = SampleAccountGenerator::largeAccount(26, 24, NowSeconds * 1000000);
        QList<qint64> labelled;
        for (const SampleItem &item : account->items()) {
            if (item.streamId.contains(QLatin1String("feed5.")) && labelled.size() < 5)
                labelled.append(item.id);
        }
        for (const qint64 id : labelled)
            account->addStream(*account->item(id), QStringLiteral("label/Folder 1"),
                               NowSeconds * 1000000);
        return account;
    }

    // The service changes between the first sync and a refresh pass: more
    // new items than one batch holds, some old ones read and starred.
    void changeTheService()
    {
        m_service->withState([](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            const qint64 nowUsec = (NowSeconds + 600) * 1000000;
            QList<qint64> old;
            for (const SampleItem &item : account.items())
                old.append(item.id);
            for (int i = 0; i < 6; ++i) {
                SampleItem *item = account.item(old.at(i * 7));
                account.addStream(*item, QStringLiteral("state/com.google/read"), nowUsec);
                if (i % 2 == 0)
                    account.addStream(*item, QStringLiteral("state/com.google/starred"), nowUsec);
            }
            const QList<SampleFeed> feeds = account.feeds();
            for (int i = 0; i < 300; ++i) {
                SampleItem item;
                item.id = 0x7200000000000000LL + i;
                item.streamId = feeds.at(i % feeds.size()).streamId;
                item.title = QStringLiteral("New item %1").arg(i);
                item.link = QStringLiteral("http://example.com/new/%1").arg(i);
                item.body = QStringLiteral("<p>New item %1.</p>").arg(i);
                item.crawlUsec = (NowSeconds + 60) * 1000000 + i;
                account.addItem(item);
            }
        });
    }

    // How long the steps of a pass take once the service changed: past the
    // refresh's overlap.
    static constexpr qint64 SlowStepsSeconds = 20;

    static QString subscribedFeed(const ReaderAccount &account)
    {
        for (const SampleFeed &feed : account.feeds()) {
            if (feed.subscribed)
                return feed.streamId;
        }
        return {};
    }

    // As other clients and friends change the account: an item added to a
    // subscribed feed, a share of a friend's, an old item read and another
    // starred, all at the clock's time. Answers the items changed.
    static QList<qint64> changeElsewhere(ReaderAccount &account, qint64 nowUsec)
    {
        QList<qint64> old;
        for (const SampleItem &item : account.items()) {
            if (old.size() >= 3)
                break;
            // Past those the refresh reads and stars; unread, so that a
            // read shows.
            if (&item - account.items().constData() >= 50 && account.isUnread(item)
                && account.isSubscribed(item.streamId))
                old.append(item.id);
        }
        SampleItem added;
        added.id = 0x7300000000000000LL;
        added.streamId = subscribedFeed(account);
        added.title = QStringLiteral("Added elsewhere");
        added.link = QStringLiteral("http://example.com/elsewhere");
        added.body = QStringLiteral("<p>Added while a pass ran.</p>");
        added.crawlUsec = nowUsec;
        account.addItem(added);
        account.item(old.at(0))->shares.append({ account.friends().first().userId, nowUsec });
        account.addStream(*account.item(old.at(1)), QStringLiteral("state/com.google/read"),
                          nowUsec);
        account.addStream(*account.item(old.at(2)), QStringLiteral("state/com.google/starred"),
                          nowUsec);
        return { added.id, old.at(0), old.at(1), old.at(2) };
    }

    // The service changes when the first request that `arrives` picks comes
    // in, and the steps after it take long.
    void changeWhen(std::function<bool(const TestHttpRequest &)> arrives)
    {
        m_changedItems.clear();
        m_service->withState([this, arrives](ReaderServiceState &state) {
            state.beforeAnswer = [this, arrives](const TestHttpRequest &request,
                                                 ReaderServiceState &service) {
                if (!m_changedItems.isEmpty() || !arrives(request))
                    return false;
                m_changedItems = changeElsewhere(*service.account, m_clock.unixSeconds() * 1000000);
                m_clock.advance(SlowStepsSeconds);
                return true;
            };
        });
    }
    void stopChanging()
    {
        m_service->withState([](ReaderServiceState &state) { state.beforeAnswer = nullptr; });
    }
    // Written on the service's thread, read once the pass is over.
    QList<qint64> m_changedItems;

    // What the cycle's request for the folder's list holds.
    QByteArray folderListQuery()
    {
        QByteArray query;
        m_service->withState([&query](ReaderServiceState &state) {
            const QString folder = state.account->labelStream(QStringLiteral("Folder 1"));
            query = "s=" + StreamEscaping::escapedStreamId(folder).toUtf8() + "&xt=";
        });
        return query;
    }

    void refreshPass()
    {
        m_clock.advance(700);
        onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    }

    // A first sync and a refresh pass after changes; the store after each.
    QPair<QMap<QString, QStringList>, QMap<QString, QStringList>>
    syncAndRefresh(bool readAhead, int latencyMs, const Failure &failure)
    {
        m_engine->context().readAhead.setEnabled(readAhead);
        m_service->server().setReplyLatency(latencyMs);
        const auto injectFailure = [&] {
            InjectedFailure injected;
            injected.statusCode = 500;
            injected.times = 1;
            m_service->withState(
                [&](ReaderServiceState &state) { injected.matching = failure.matching(state); });
            m_service->injectFailure(failure.route, injected);
        };
        if (failure.matching && !failure.inRefresh)
            injectFailure();
        nameTags();
        runFullCycle();
        const QMap<QString, QStringList> afterSync = normalisedStore(m_service->port());
        changeTheService();
        if (failure.matching && failure.inRefresh)
            injectFailure();
        refreshPass();
        if (failure.matching) {
            int left = -1;
            m_service->withState([&](ReaderServiceState &state) {
                left = state.failures.value(failure.route).times;
            });
            EXPECT_EQ(left, 0) << "the failure hit no request";
        }
        return { afterSync, normalisedStore(m_service->port()) };
    }
};

namespace {

struct StoreCase
{
    const char *name;
    int latencyMs;
    Failure failure;
};

void PrintTo(const StoreCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

const StoreCase StoreCases[] = {
    { "withoutLatency", 0, {} },
    { "withLatency", 4, {} },
    { "aFailedReadingList",
      0,
      { IdsRoute,
        [](ReaderServiceState &) {
            return QByteArray("s=user/-/state/com.google/reading-list&n=2500&");
        } } },
    { "aFailedFolderList",
      2,
      { IdsRoute,
        [](ReaderServiceState &state) {
            const QString folder = state.account->labelStream(QStringLiteral("Folder 1"));
            return "s=" + StreamEscaping::escapedStreamId(folder).toUtf8() + "&xt=";
        } } },
    { "aFailedItemBatch",
      2,
      { ContentsRoute,
        [](ReaderServiceState &state) {
            // An item of the first sync's second batch: the batches are
            // the newest 250 ids first.
            QList<qint64> crawled;
            for (const SampleItem &item : state.account->items())
                crawled.append(item.crawlUsec);
            std::sort(crawled.begin(), crawled.end(), std::greater<>());
            const qint64 at = crawled.at(300);
            for (const SampleItem &item : state.account->items()) {
                if (item.crawlUsec == at)
                    return "i=" + QByteArray::number(item.id) + "&";
            }
            return QByteArray();
        } } },
    // The first item request's edit token goes ahead of its ids.
    { "aFailedEditToken",
      0,
      { "/reader/api/0/token", [](ReaderServiceState &) { return QByteArray("token"); } } },
    // Sent ahead from the cycle's start, used near its end.
    { "aFailedStateChangeList",
      2,
      { IdsRoute, [](ReaderServiceState &) { return QByteArray("com.google/kept-unread&"); } } },
    { "aFailedStarCheck",
      0,
      { IdsRoute, [](ReaderServiceState &) { return QByteArray("com.google/starred&n="); } } },
    // Its reply decides whether an edit token follows it.
    { "aFailedRecommendationList",
      2,
      { IdsRoute, [](ReaderServiceState &) { return QByteArray("s=pop/"); } } },
    // Read ahead at the start of the pass, asked for at its end: a
    // failure falls back to the archived list as it does unread ahead.
    { "aFailedSubscriptionList",
      2,
      { "/reader/api/0/subscription/list",
        [](ReaderServiceState &) { return QByteArray("subscription/list"); }, true } },
    { "aFailedTagList",
      0,
      { "/reader/api/0/tag/list", [](ReaderServiceState &) { return QByteArray("tag/list"); },
        true } },
};

} // namespace

// One case per test: each runs a first sync and a refresh pass twice.
class ReadAheadStoreTest : public ReadAheadTest, public testing::WithParamInterface<StoreCase>
{
};

TEST_P(ReadAheadStoreTest, theStoreIsTheOneAOneAtATimeSyncLeaves)
{
    const StoreCase &testCase = GetParam();
    startOver();
    const auto oneAtATime = syncAndRefresh(false, testCase.latencyMs, testCase.failure);
    startOver();
    const auto readAhead = syncAndRefresh(true, testCase.latencyMs, testCase.failure);
    ASSERT_GT(oneAtATime.first.value(QStringLiteral("main.articles")).size(), 100);
    {
        SCOPED_TRACE("after the first sync");
        expectSameStore(oneAtATime.first, readAhead.first);
    }
    {
        SCOPED_TRACE("after a refresh pass with changes");
        expectSameStore(oneAtATime.second, readAhead.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadStoreTest, testing::ValuesIn(StoreCases),
                         [](const testing::TestParamInfo<StoreCase> &info) {
                             return std::string(info.param.name);
                         });

namespace {

// When the service changes, by the lists the pass reads ahead: before the
// pass sends any; after they went out and before the steps that need them
// (one at a time, the lists go out only then); after those steps.
enum class Moment {
    BeforeTheEarlyReads,
    BetweenThemAndTheirSteps,
    AfterTheSteps,
};

struct ChangeCase
{
    const char *name;
    // 0: the first sync; 1: the refresh pass after it.
    int pass;
    Moment moment;
    // Whether lists the change shows in went out ahead of it: the cycle's
    // feed batches; the refresh's new-item and friends' lists, and its
    // reconciliation's, which go ahead of its new items.
    bool readAheadOfTheChange;
};

void PrintTo(const ChangeCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

const ChangeCase ChangeCases[] = {
    { "firstSyncBeforeTheEarlyReads", 0, Moment::BeforeTheEarlyReads, false },
    { "firstSyncBetweenThemAndTheirSteps", 0, Moment::BetweenThemAndTheirSteps, true },
    { "firstSyncAfterTheSteps", 0, Moment::AfterTheSteps, false },
    { "refreshBeforeTheEarlyReads", 1, Moment::BeforeTheEarlyReads, false },
    { "refreshBetweenThemAndTheirSteps", 1, Moment::BetweenThemAndTheirSteps, true },
    { "refreshAfterTheSteps", 1, Moment::AfterTheSteps, true },
};

int idsAsked(const TestHttpRequest &request)
{
    const QList<QByteArray> fields = request.body.split('&');
    return int(std::count_if(fields.cbegin(), fields.cend(),
                             [](const QByteArray &field) { return field.startsWith("i="); }));
}

// The request whose arrival is the case's moment, as both ways of reading
// send it at the same point of the pass.
std::function<bool(const TestHttpRequest &)> momentOf(const ChangeCase &testCase,
                                                      const QByteArray &folderList)
{
    switch (testCase.moment) {
    case Moment::BeforeTheEarlyReads:
        return [](const TestHttpRequest &) { return true; };
    case Moment::BetweenThemAndTheirSteps:
        // The cycle's feed batches go ahead after the replay; the refresh's
        // new-item and friends' lists at its start.
        if (testCase.pass == 0)
            return [folderList](const TestHttpRequest &request) {
                return request.path == IdsRoute && request.target.contains(folderList);
            };
        return [](const TestHttpRequest &request) {
            return request.path == "/reader/api/0/unread-count";
        };
    case Moment::AfterTheSteps:
        // The items of the ids the cycle's last stamped list gave; the
        // refresh's new items, after its stamped list and the friends'.
        if (testCase.pass == 0)
            return [](const TestHttpRequest &request) {
                return request.path == ContentsRoute && !isFriendsItems(request)
                    && idsAsked(request) == 1;
            };
        return [](const TestHttpRequest &request) {
            return request.path == ContentsRoute && !isFriendsItems(request);
        };
    }
    return {};
}

// The store without the rows that name one of the items.
QMap<QString, QStringList> withoutRowsOf(QMap<QString, QStringList> store,
                                         const QList<qint64> &items)
{
    for (QStringList &rows : store) {
        rows.removeIf([&items](const QString &row) {
            return std::any_of(items.cbegin(), items.cend(), [&row](qint64 item) {
                return row.contains(ReaderItemId::decimal(item))
                    || row.contains(ReaderItemId::hex(item));
            });
        });
    }
    return store;
}

} // namespace

// A service that changes while a pass runs, and passes that take long: a
// stamp taken after the lists it vouches for were read ahead would leave
// what came in between out of every later pass.
class ReadAheadChangingServiceTest : public ReadAheadTest,
                                     public testing::WithParamInterface<ChangeCase>
{
protected:
    // The store after the pass the service changes in and after the next
    // cycle, which looks again for what the pass may have missed: every
    // list of its asks from a stamp, with no overlap.
    QList<QMap<QString, QStringList>> passes(bool readAhead, const ChangeCase &testCase)
    {
        m_engine->context().readAhead.setEnabled(readAhead);
        const QByteArray folderList = folderListQuery();
        nameTags();
        if (testCase.pass == 1) {
            runFullCycle();
            changeTheService();
        }
        QList<QMap<QString, QStringList>> stores;
        changeWhen(momentOf(testCase, folderList));
        if (testCase.pass == 0)
            runFullCycle();
        else
            refreshPass();
        stopChanging();
        EXPECT_EQ(m_changedItems.size(), 4) << "the service did not change";
        stores.append(normalisedStore(m_service->port()));

        addNewItem();
        m_clock.advance(700);
        runFullCycle();
        stores.append(normalisedStore(m_service->port()));
        return stores;
    }

    // Something new for the next pass, so that both ways of reading move
    // their stamps in it: a pass that lists nothing new keeps its stamp,
    // and one that asks from an earlier stamp may list again what it had.
    // A friend shares it, for the friends' list keeps its stamp alike.
    void addNewItem()
    {
        m_service->withState([this](ReaderServiceState &state) {
            SampleItem item;
            item.id = 0x7400000000000000LL + state.account->items().size();
            item.streamId = subscribedFeed(*state.account);
            item.title = QStringLiteral("New for the next pass");
            item.link = QStringLiteral("http://example.com/next");
            item.body = QStringLiteral("<p>New for the next pass.</p>");
            item.crawlUsec = m_clock.unixSeconds() * 1000000;
            if (!state.account->friends().isEmpty())
                item.shares.append({ state.account->friends().first().userId, item.crawlUsec });
            state.account->addItem(item);
        });
    }
};

TEST_P(ReadAheadChangingServiceTest, theStoreIsTheOneAOneAtATimeSyncLeaves)
{
    const ChangeCase &testCase = GetParam();
    startOver();
    const QList<QMap<QString, QStringList>> oneAtATime = passes(false, testCase);
    const QList<qint64> changed = m_changedItems;
    startOver();
    const QList<QMap<QString, QStringList>> readAhead = passes(true, testCase);
    ASSERT_EQ(m_changedItems, changed);
    if (!testCase.readAheadOfTheChange) {
        SCOPED_TRACE("after the pass");
        expectSameStore(oneAtATime.at(0), readAhead.at(0));
    } else {
        // A list read ahead shows the service as it was when the list went
        // out: what changed after may come a pass later, and nothing else
        // may differ.
        SCOPED_TRACE("after the pass, but for the items changed during it");
        expectSameStore(withoutRowsOf(oneAtATime.at(0), changed),
                        withoutRowsOf(readAhead.at(0), changed));
    }
    {
        SCOPED_TRACE("after the next pass");
        expectSameStore(oneAtATime.at(1), readAhead.at(1));
    }
    // The item added during the pass is stored by the next pass at the
    // latest.
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                    { ReaderItemId::atomId(changed.value(0)) }),
              1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadChangingServiceTest, testing::ValuesIn(ChangeCases),
                         [](const testing::TestParamInfo<ChangeCase> &info) {
                             return std::string(info.param.name);
                         });

// An item reaches the service once a cycle asks for its first folder list,
// and the steps up to the stamped list take 20 s. The feed batches and the
// stamped list were read ahead before it came: the stamp may not pass over
// it, so that it is stored in that cycle or by the refresh pass after it.
TEST_F(ReadAheadTest, anItemAddedWhileACycleRunsIsStoredByTheNextPassAtTheLatest)
{
    for (const bool firstCycle : { true, false }) {
        SCOPED_TRACE(firstCycle ? "the first cycle" : "a later cycle");
        startOver();
        ASSERT_TRUE(m_engine->context().readAhead.isEnabled());
        nameTags();
        if (!firstCycle) {
            runFullCycle();
            m_clock.advance(3600);
        }
        const QByteArray folderList = folderListQuery();
        const qint64 addedAt = m_clock.unixSeconds();
        changeWhen([folderList](const TestHttpRequest &request) {
            return request.path == IdsRoute && request.target.contains(folderList);
        });
        runFullCycle();
        stopChanging();
        ASSERT_FALSE(m_changedItems.isEmpty()) << "the cycle asked for no folder list";
        EXPECT_LE(InfoStamps::read(InfoStamps::LastArticlesIDRefresh).toLongLong(), addedAt);
        const QString added = ReaderItemId::atomId(m_changedItems.first());
        refreshPass();
        EXPECT_EQ(
            count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"), { added }), 1);
    }
}

namespace {

const QString UnreadQuery
    = QStringLiteral("s=user/-/state/com.google/reading-list&xt=user/-/state/com.google/read&");

// A pass on a worker thread that sends one read ahead, waits until the
// test let it go on, and then asks for the reply at its step.
class AheadPass
{
public:
    AheadPass(ReadAhead &readAhead, const QString &query)
        : m_thread([this, &readAhead, query] {
            const ReadAhead::Pass pass(readAhead);
            readAhead.sendIDsAhead(query, QStringLiteral("0"), QStringLiteral("1000"));
            {
                std::unique_lock lock(m_mutex);
                m_goOn.wait(lock, [this] { return m_letGo; });
            }
            reply
                = readAhead.getIDsForFeedAsJSON(query, QStringLiteral("0"), QStringLiteral("1000"));
            m_done = true;
        })
    { }
    ~AheadPass() { m_thread.join(); }

    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_goOn.notify_all();
    }
    bool done() const { return m_done.load(); }

    QByteArray reply;

private:
    std::mutex m_mutex;
    std::condition_variable m_goOn;
    bool m_letGo = false;
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

int requestsFor(ReaderService &service, const QString &query)
{
    int count = 0;
    for (const TestHttpRequest &request : service.requests(IdsRoute))
        count += request.target.contains("?" + query.toUtf8() + "n=1000&") ? 1 : 0;
    return count;
}

} // namespace

// A read on its way when the user stops or pauses is abandoned (it would
// end only at its deadline, with nothing). After a pause the pass sends it
// itself; a stopped pass never sends it again.
TEST_F(SyncEngineTest, theStopAndThePauseEndTheReadsOnTheirWay)
{
    const struct
    {
        const char *name;
        std::function<void(SyncEngine &)> press;
        bool sentAgain;
    } cases[] = {
        { "the reload button's stop",
          [](SyncEngine &engine) {
              engine.state().isCurrentlyLoading = true;
              engine.reloadButtonPressed();
          },
          false },
        { "the caching panel's pause",
          [](SyncEngine &engine) { engine.progress().hudStopResFeeds(); }, true },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startOver();
        // Far beyond the read's own deadline; only the first request.
        InjectedFailure slow;
        slow.delayMs = 60000;
        slow.times = 1;
        slow.matching = UnreadQuery.toUtf8();
        m_service->injectFailure(IdsRoute, slow);

        AheadPass pass(m_engine->context().readAhead, UnreadQuery);
        ASSERT_TRUE(spinUntil([&] { return requestsFor(*m_service, UnreadQuery) == 1; }));
        testCase.press(*m_engine);
        pass.letGo();
        ASSERT_TRUE(spinUntil([&] { return pass.done(); }));
        EXPECT_EQ(pass.reply.startsWith("{\"itemRefs"), testCase.sentAgain)
            << pass.reply.toStdString();
        EXPECT_EQ(requestsFor(*m_service, UnreadQuery), testCase.sentAgain ? 2 : 1);
    }
}

// A write begun after a read was sent ahead may not show in its reply: the
// read is sent again, and the reply shows the write.
TEST_F(SyncEngineTest, aReplyReadBeforeAWriteIsReadAgain)
{
    QString feed;
    QStringList feedItems;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items()) {
            if (state.account->isSubscribed(item.streamId) && state.account->isUnread(item)) {
                feed = item.streamId;
                break;
            }
        }
        for (const SampleItem &item : state.account->items()) {
            if (item.streamId == feed)
                feedItems.append(QString::number(item.id));
        }
    });
    ASSERT_FALSE(feedItems.isEmpty());

    AheadPass pass(m_engine->context().readAhead, UnreadQuery);
    ASSERT_TRUE(spinUntil([&] { return requestsFor(*m_service, UnreadQuery) == 1; }));
    bool written = false;
    onWorker([&] { written = m_connector.markAllAsRead(feed); });
    ASSERT_TRUE(written);
    pass.letGo();
    ASSERT_TRUE(spinUntil([&] { return pass.done(); }));

    EXPECT_EQ(requestsFor(*m_service, UnreadQuery), 2);
    ASSERT_TRUE(pass.reply.startsWith("{\"itemRefs"));
    for (const QString &id : feedItems)
        EXPECT_FALSE(pass.reply.contains(QStringLiteral("\"id\":\"%1\"").arg(id).toUtf8()))
            << id.toStdString();
}

// Stopping the engine while the cycle's reads ahead are on their way ends
// the cycle where it is and leaves nothing of it behind.
// Reads wait for a place on the queue by the step that needs them: one for
// the step the pass is at goes before those sent earlier for a later step.
TEST_F(SyncEngineTest, aReadForASoonerStepGoesBeforeThoseSentForLaterOnes)
{
    const QString later = QStringLiteral("s=user/-/state/com.google/starred&");
    const QString laterStill = QStringLiteral("s=user/-/state/com.google/broadcast&");
    const QString sooner = QStringLiteral("s=user/-/state/com.google/like&");
    // The first read holds the one place until the others are sent.
    InjectedFailure slow;
    slow.delayMs = 1000;
    slow.times = 1;
    slow.matching = later.toUtf8();
    m_service->injectFailure(IdsRoute, slow);
    m_engine->queue().setMaxConcurrentOperationCount(1);

    ReadAhead &readAhead = m_engine->context().readAhead;
    const QString since = QStringLiteral("0");
    const QString number = QStringLiteral("1000");
    std::mutex mutex;
    std::condition_variable goOn;
    bool letGo = false;
    std::atomic<bool> done { false };
    std::thread pass([&] {
        const ReadAhead::Pass open(readAhead);
        readAhead.atStep(1);
        {
            const ReadAhead::ForStep forStep(readAhead, 5);
            readAhead.sendIDsAhead(later, since, number);
            readAhead.sendIDsAhead(laterStill, since, number);
        }
        readAhead.sendIDsAhead(sooner, since, number);
        {
            std::unique_lock lock(mutex);
            goOn.wait(lock, [&] { return letGo; });
        }
        for (const QString &query : { sooner, later, laterStill })
            readAhead.getIDsForFeedAsJSON(query, since, number);
        done = true;
    });
    const auto sentSoFar = [&] {
        QStringList order;
        for (const TestHttpRequest &request : m_service->requests(IdsRoute)) {
            for (const QString &query : { later, laterStill, sooner }) {
                if (request.target.contains("?" + query.toUtf8() + "n=1000&"))
                    order.append(query);
            }
        }
        return order;
    };
    const bool allSent = spinUntil([&] { return sentSoFar().size() == 3; });
    {
        std::lock_guard lock(mutex);
        letGo = true;
    }
    goOn.notify_all();
    const bool passEnded = spinUntil([&] { return done.load(); });
    pass.join();
    ASSERT_TRUE(allSent);
    ASSERT_TRUE(passEnded);
    EXPECT_EQ(sentSoFar(), QStringList({ later, sooner, laterStill }));
}

// Stopping the engine while the cycle's reads ahead are on their way ends
// the cycle where it is and leaves nothing of it behind.
TEST_F(ReadAheadTest, stoppingTheEngineMidCycleLeavesNothingRunning)
{
    InjectedFailure slow;
    slow.delayMs = 60000;
    slow.matching = "n=50&";
    m_service->injectFailure(IdsRoute, slow);
    const int threadsBefore = ThreadRegistry::instance().threadCount();

    ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
    ASSERT_TRUE(spinUntil([&] {
        int feedBatches = 0;
        for (const TestHttpRequest &request : m_service->requests(IdsRoute))
            feedBatches += request.target.contains("n=50&") ? 1 : 0;
        return feedBatches >= 3;
    }));
    m_engine.reset();

    EXPECT_EQ(ThreadRegistry::instance().threadCount(), threadsBefore);
    EXPECT_EQ(InfoStamps::read(InfoStamps::LastArticlesIDRefresh), QString());
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 0);
    startEngine();
}

namespace {

// Where a pass is when the user presses stop: the replies it waits for,
// which never come, and what shows that it waits for nothing else.
struct StopCase
{
    const char *name;
    bool inRefresh;
    bool readAhead;
    // Routes and the text their requests hold ("" for every request).
    QList<QPair<QByteArray, QByteArray>> neverAnswered;
    std::function<bool(ReaderService &)> waiting;
};

void PrintTo(const StopCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

const QByteArray UnreadCountRoute = "/reader/api/0/unread-count";
// The lists of the tags StopButtonTest adds, and no other.
const QByteArray TagListsOnly = "label%2FTag-";

qsizetype sentTo(ReaderService &service, const QByteArray &route, const QByteArray &holding = {})
{
    qsizetype sent = 0;
    for (const TestHttpRequest &request : service.requests(route))
        sent += request.target.contains(holding) ? 1 : 0;
    return sent;
}

const StopCase StopCases[] = {
    // Three reads ahead on their way fill the queue; the pass waits for the
    // reading list's.
    { "aFirstSyncAtItsReadingList",
      false,
      true,
      { { IdsRoute, {} } },
      [](ReaderService &service) {
          return sentTo(service, IdsRoute) >= 3
              && sentTo(service, "/reader/api/0/subscription/list") >= 1;
      } },
    // The folders are in; the tag lists fill the queue.
    { "aFirstSyncAtItsTagLists",
      false,
      true,
      { { IdsRoute, TagListsOnly } },
      [](ReaderService &service) { return sentTo(service, IdsRoute, TagListsOnly) >= 3; } },
    // The pass's own request.
    { "aFirstSyncReadingOneAtATime",
      false,
      false,
      { { IdsRoute, {} } },
      [](ReaderService &service) { return sentTo(service, IdsRoute) >= 1; } },
    // The new items' lists fill the queue; the pass waits for the counts.
    { "aRefreshAtItsUnreadCounts",
      true,
      true,
      { { IdsRoute, {} }, { UnreadCountRoute, {} } },
      [](ReaderService &service) {
          return sentTo(service, IdsRoute) >= 3 && sentTo(service, UnreadCountRoute) >= 1;
      } },
    { "aRefreshReadingOneAtATime",
      true,
      false,
      { { IdsRoute, {} } },
      [](ReaderService &service) { return sentTo(service, IdsRoute) >= 1; } },
};

} // namespace

class StopButtonTest : public ReadAheadTest, public testing::WithParamInterface<StopCase>
{
protected:
    // Twelve tags, each on a few items: a cycle lists twelve tags.
    std::unique_ptr<ReaderAccount> makeAccount() override
    {
        auto account = ReadAheadTest::makeAccount();
        QList<qint64> ids;
        for (const SampleItem &item : account->items())
            ids.append(item.id);
        for (int tag = 0; tag < 12; ++tag) {
            const QString label = QStringLiteral("Tag-%1").arg(tag);
            account->addTag(label);
            for (int i = 0; i < 3; ++i)
                account->addStream(*account->item(ids.at(tag * 7 + i)),
                                   QStringLiteral("label/") + label, NowSeconds * 1000000);
        }
        return account;
    }

    // A fresh store; for a refresh, a first sync and changes at the service.
    void prepare(const StopCase &testCase)
    {
        startOver();
        m_engine->context().readAhead.setEnabled(testCase.readAhead);
        nameTags();
        if (!testCase.inRefresh)
            return;
        runFullCycle();
        changeTheService();
        m_clock.advance(700);
    }

    void runPass(const StopCase &testCase)
    {
        if (testCase.inRefresh)
            onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
        else
            runFullCycle();
    }

    // A friend's share that is in the reading list too keeps the author and
    // origin of whichever list stored it last. A cycle stopped after the
    // friends' step reads the friends again only from their stamp, but the
    // reading list from its start: those columns then differ from an
    // unstopped cycle's, with nothing lost.
    QMap<QString, QStringList> store() const
    {
        return normalisedStore(m_service->port(),
                               { QStringLiteral("subscriptionID"), QStringLiteral("author") });
    }
};

// The stop ends the pass at once: what it waits for is abandoned and never
// sent again, and it writes no stamp, so the next pass asks for everything
// it missed and leaves the store an unstopped pass leaves.
TEST_P(StopButtonTest, aStoppedPassEndsAtOnceAndTheNextAsksForWhatItMissed)
{
    const StopCase &testCase = GetParam();
    prepare(testCase);
    runPass(testCase);
    const QMap<QString, QStringList> afterUnstopped = store();
    runFullCycle();
    const QMap<QString, QStringList> afterUnstoppedAndCycle = store();

    prepare(testCase);
    m_service->clearRequests();
    for (const auto &[route, holding] : testCase.neverAnswered) {
        InjectedFailure never;
        never.delayMs = 600000;
        never.matching = holding;
        m_service->injectFailure(route, never);
    }
    clearPosted();
    std::atomic<bool> refreshEnded { false };
    std::thread refresh;
    if (testCase.inRefresh)
        refresh = std::thread([&] {
            m_engine->refresh().updateUnreadCountAuthed();
            refreshEnded = true;
        });
    else
        ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
    const bool waiting
        = spinUntil([&] { return !m_engine->isIdle() && testCase.waiting(*m_service); });
    const qsizetype sentBeforeTheStop = m_service->requests().size();
    const QStringList stampsBeforeTheStop = stamps();
    m_engine->state().isCurrentlyLoading = true;
    m_engine->reloadButtonPressed();
    // Each reply would take ten minutes, and a request sent again would end
    // only at its deadline of ten seconds.
    const bool endedSoon = spinUntil([&] { return m_engine->isIdle(); }, 8000);
    // A pass that went on would ask again and wait out each deadline: it
    // has its replies now, so that it ends.
    m_service->clearFailures();
    spinUntil([&] { return m_engine->isIdle(); }, 120000);
    if (refresh.joinable()) {
        spinUntil([&] { return refreshEnded.load(); }, 120000);
        refresh.join();
    }
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(endedSoon);
    EXPECT_EQ(m_service->requests().size(), sentBeforeTheStop);
    EXPECT_EQ(stamps(), stampsBeforeTheStop);
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 0);

    runPass(testCase);
    {
        SCOPED_TRACE("after the next pass");
        expectSameStore(afterUnstopped, store());
    }
    runFullCycle();
    {
        SCOPED_TRACE("after a full cycle");
        expectSameStore(afterUnstoppedAndCycle, store());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StopButtonTest, testing::ValuesIn(StopCases),
                         [](const testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.name);
                         });
