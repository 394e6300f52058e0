#include "sync/FolderTagEntries.h"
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
    void runRefresh()
    {
        onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    }

    // An item of a subscribed feed, crawled `ageSeconds` ago.
    qint64 addItem(ReaderAccount &account, qint64 id, qint64 ageSeconds,
                   const QString &streamId = {})
    {
        QString feed = streamId;
        for (const SampleFeed &sample : account.feeds()) {
            if (feed.isEmpty() && sample.subscribed)
                feed = sample.streamId;
        }
        SampleItem item;
        item.id = id;
        item.streamId = feed;
        item.title = QStringLiteral("Item %1").arg(id);
        item.link = QStringLiteral("http://example.com/item/%1").arg(id);
        item.body = QStringLiteral("<p>An item.</p>");
        item.crawlUsec = (m_clock.unixSeconds() - ageSeconds) * 1000000;
        account.addItem(item);
        return id;
    }

    static int storedOf(const QList<qint64> &ids)
    {
        int stored = 0;
        for (const qint64 id : ids)
            stored += count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                            { ReaderItemId::atomId(id) });
        return stored;
    }

    static int waitingRows()
    {
        return count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched != 1"));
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
    void watched(const std::function<void()> &work,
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
    static const char *const names[] = { "unperturbed", "leftOutOnce",  "cappedReplies",
                                         "serverError", "failingBatch", "itemsServiceDown" };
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
           Perturbation::FailingBatch, Perturbation::ItemsServiceDown }) {
        for (const bool readAhead : { false, true })
            rows.append({ perturbation, readAhead });
    }
    return rows;
}

} // namespace

// A first sync of the sample account (over a thousand items, a new one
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

    Run run(Perturbation perturbation, bool readAhead)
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
        watched([this] { runFullCycle(); },
                [&](const TestHttpRequest &request, ReaderServiceState &service) {
                    bool changed = false;
                    for (const SampleItem &item : std::as_const(out))
                        service.account->addItem(item);
                    changed = !out.isEmpty();
                    out.clear();
                    if (!isLoadedItems(request))
                        return changed;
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
        result.waiting = waitingRows();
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
};

TEST_P(PerturbedLoadTest, theNextRefreshAndFullCycleStoreWhatAnUnperturbedRunStores)
{
    const LoadRow &row = GetParam();
    const Run unperturbed = run(Perturbation::None, row.readAhead);
    ASSERT_GT(unperturbed.stored, 1000);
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
        EXPECT_EQ(storedOf({ NewItem, m_oldItem }), 2);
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
    case Perturbation::None:
        break;
    }
    expectSameStore(unperturbed.store, perturbed.store);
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
    onWorker([this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
            QStringLiteral("1000"), false, ItemIds::StartupPass);
    });
    ASSERT_GT(waitingRows(), 3 * 250);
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
        EXPECT_EQ(storedOf({ gone }), 0);
        EXPECT_EQ(waitingRows(), 0);
        EXPECT_EQ(givenUp(), 1);

        m_service->clearRequests();
        m_clock.advance(700);
        runRefresh();
        m_clock.advance(3600);
        runFullCycle();
        EXPECT_EQ(timesAskedFor(gone), 0);
    }
}

} // namespace tavik::test
