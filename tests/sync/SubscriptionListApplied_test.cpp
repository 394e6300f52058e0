#include "data/parsers/SubscriptionParser.h"
#include "sync/SubscriptionListApply.h"
#include "sync/UnsubscribedFeeds.h"
#include "tests/sync/SyncEngineFixture.h"

#include <thread>

namespace tavik::test {

namespace {

enum class ListPass {
    FullCycle,
    Refresh,
};

const char *listPassName(ListPass pass)
{
    return pass == ListPass::FullCycle ? "AFullCycle" : "ARefresh";
}

} // namespace

// The subscription lists the passes apply, against a service that another
// client changes while the program is closed or while a write of the
// window's is on its way.
class SubscriptionListAppliedTest : public SyncEngineTest
{
protected:
    // A small account: each row runs several passes.
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    // A first sync and a refresh, which takes the lists as the ones it
    // applied; reads ahead on or off.
    void firstSync(bool readsAhead)
    {
        startOver();
        m_readsAhead = readsAhead;
        m_engine->context().readAhead.setEnabled(readsAhead);
        nameTags();
        run(ListPass::FullCycle);
        run(ListPass::Refresh);
    }

    void run(ListPass pass)
    {
        if (pass == ListPass::FullCycle)
            runFullCycle();
        else
            runRefresh();
        m_clock.advance(700);
    }

    // The program quit and started again over the same store and archive;
    // as the window's start does, the engine's list and the rows under
    // Feeds are the kept list's.
    void restart()
    {
        spinUntil([this] { return m_engine->isIdle(); });
        m_engine.reset();
        startEngine();
        m_engine->context().readAhead.setEnabled(m_readsAhead);
        nameTags();
        const QList<SubscriptionObjectPtr> kept = SubscriptionParser().parseXML(
            m_archive->loadReply(SubscriptionListApply::ArchiveKey));
        m_engine->state().setAllSubscriptions(kept);
        for (const SubscriptionObjectPtr &feed : kept)
            m_sidebar->addChild(QStringLiteral("2"), feed->idname(), feed->title(), {});
    }

    // How often the feed has a row under Feeds.
    int rowsUnderFeeds(const QString &streamId) const
    {
        int rows = 0;
        for (const SidebarNodePtr &node : m_sidebar->getChildrenForNode(QStringLiteral("2")))
            rows += node->nodeKey() == streamId;
        return rows;
    }

    QStringList subscribedAtService()
    {
        QStringList subscribed;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleFeed &feed : state.account->feeds()) {
                if (feed.subscribed)
                    subscribed.append(feed.streamId);
            }
        });
        return subscribed;
    }

    QList<qint64> itemsAtService(const QString &streamId)
    {
        QList<qint64> ids;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items()) {
                if (item.streamId == streamId)
                    ids.append(item.id);
            }
        });
        return ids;
    }

    // The feed's articles that an unsubscribe drops.
    static int unkept(const QString &streamId)
    {
        return count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ? AND ")
                         + UnsubscribedFeeds::Dropped,
                     { streamId });
    }

    bool m_readsAhead = true;
};

namespace {

struct SubscribedAgainRow
{
    bool subscribedAgain;
    bool restarted;
    ListPass first;
    bool readsAhead;
};

std::string subscribedAgainRowName(const SubscribedAgainRow &row)
{
    return std::string(row.subscribedAgain ? "subscribedAgainElsewhere" : "leftUnsubscribed")
        + (row.restarted ? "ThenRestarted" : "") + "Then" + listPassName(row.first) + "First"
        + (row.readsAhead ? "" : "OneReadAtATime");
}

void PrintTo(const SubscribedAgainRow &row, std::ostream *out)
{
    *out << subscribedAgainRowName(row);
}

} // namespace

// A feed is unsubscribed from in the window; then it is subscribed to again
// at the service (with new items) or not, the program starts again over the
// same store or not, and a full cycle and a refresh run in either order. A
// feed subscribed again has every item the service has of it, as after
// subscribing in the window; one left unsubscribed has only what its
// unsubscribe keeps.
class SubscribedAgainTest : public SubscriptionListAppliedTest,
                            public testing::WithParamInterface<SubscribedAgainRow>
{
};

TEST_P(SubscribedAgainTest, aFeedSubscribedAgainElsewhereHasItsItems)
{
    const SubscribedAgainRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(firstSync(row.readsAhead));
    const QString feed = subscribedAtService().first();
    ASSERT_GT(count(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ?"), { feed }),
              0);
    QStringList folders;
    m_service->withState(
        [&](ReaderServiceState &state) { folders = state.account->feed(feed)->folders; });
    unsubscribeInTheWindow(feed);
    ASSERT_EQ(unkept(feed), 0);

    constexpr qint64 FirstNewItem = 0x7800000000000000LL;
    if (row.subscribedAgain) {
        m_service->withState([&](ReaderServiceState &state) {
            // Into the folders it was in: the service's lists are the ones
            // the last refresh applied.
            state.account->feed(feed)->subscribed = true;
            state.account->feed(feed)->folders = folders;
            for (int i = 0; i < 10; ++i)
                addSampleItem(*state.account, FirstNewItem + i,
                              (m_clock.unixSeconds() - 60 + i) * 1000000, feed);
        });
    }
    if (row.restarted)
        restart();
    // After each pass.
    for (const ListPass pass :
         { row.first,
           row.first == ListPass::FullCycle ? ListPass::Refresh : ListPass::FullCycle }) {
        run(pass);
        SCOPED_TRACE(std::string("after ") + listPassName(pass));
        if (row.subscribedAgain) {
            const QList<qint64> items = itemsAtService(feed);
            ASSERT_GE(items.size(), 14);
            EXPECT_EQ(stored(items), items.size());
            EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(feed));
            EXPECT_EQ(rowsUnderFeeds(feed), 1);
        } else {
            EXPECT_EQ(unkept(feed), 0);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
            EXPECT_EQ(rowsUnderFeeds(feed), 0);
        }
        EXPECT_EQ(waiting(), 0);
    }
}

std::vector<SubscribedAgainRow> subscribedAgainRows()
{
    std::vector<SubscribedAgainRow> rows;
    for (const bool again : { true, false })
        for (const bool restarted : { false, true })
            for (const ListPass first : { ListPass::FullCycle, ListPass::Refresh })
                for (const bool ahead : { true, false })
                    rows.push_back({ again, restarted, first, ahead });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, SubscribedAgainTest, testing::ValuesIn(subscribedAgainRows()),
                         [](const testing::TestParamInfo<SubscribedAgainRow> &info) {
                             return subscribedAgainRowName(info.param);
                         });

// Another client unsubscribes from a feed, a full cycle applies that, and
// the feed is subscribed to again before the next refresh: the refresh's
// lists are the very ones it applied last, but the store follows the
// cycle's since, and the feed is loaded again.
TEST_F(SubscriptionListAppliedTest, aFeedBackAfterAFullCycleDroppedItIsLoadedByTheNextRefresh)
{
    ASSERT_NO_FATAL_FAILURE(firstSync(true));
    const QString feed = subscribedAtService().last();
    const QList<qint64> items = itemsAtService(feed);
    ASSERT_EQ(stored(items), items.size());
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->feed(feed)->subscribed = false; });
    run(ListPass::FullCycle);
    ASSERT_EQ(unkept(feed), 0);
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->feed(feed)->subscribed = true; });
    run(ListPass::Refresh);
    EXPECT_EQ(stored(items), items.size());
    EXPECT_FALSE(UnsubscribedFeeds::recorded().contains(feed));
}

// After a feed is unsubscribed from in the window (the program started
// again or not), the subscription list cannot be read for a while: the
// passes apply none (the list kept is no reply), and the feed stays
// unsubscribed from, its record with it, also once the list comes again.
TEST_F(SubscriptionListAppliedTest, aListThatCouldNotBeReadDecidesNothing)
{
    for (const bool restarted : { false, true }) {
        SCOPED_TRACE(restarted ? "restarted" : "not restarted");
        ASSERT_NO_FATAL_FAILURE(firstSync(true));
        const QString feed = subscribedAtService().first();
        unsubscribeInTheWindow(feed);
        if (restarted)
            restart();
        m_service->injectFailure("/reader/api/0/subscription/list", { .statusCode = 503 });
        for (const ListPass pass :
             { ListPass::FullCycle, ListPass::Refresh, ListPass::FullCycle }) {
            run(pass);
            EXPECT_EQ(unkept(feed), 0);
            EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
        }
        m_service->clearFailures();
        run(ListPass::Refresh);
        EXPECT_EQ(unkept(feed), 0);
        EXPECT_TRUE(UnsubscribedFeeds::recorded().contains(feed));
    }
}

namespace {

struct HeldWriteRow
{
    // The pass that reads the list while the window's write is on its way.
    ListPass held;
    ListPass next;
    bool readsAhead;
};

std::string heldWriteRowName(const HeldWriteRow &row)
{
    return std::string("heldDuring") + listPassName(row.held) + "Then" + listPassName(row.next)
        + (row.readsAhead ? "" : "OneReadAtATime");
}

void PrintTo(const HeldWriteRow &row, std::ostream *out)
{
    *out << heldWriteRowName(row);
}

} // namespace

// The window moves a feed to a folder; the service holds its reply while a
// pass reads the subscription list, and meanwhile another client adds a
// feed and removes one. The pass does not apply that list (it may not show
// the move); after the next pass of either kind the store is the
// service's: the added feed's items are stored, the removed feed's unkept
// articles gone.
class HeldWriteTest : public SubscriptionListAppliedTest,
                      public testing::WithParamInterface<HeldWriteRow>
{
};

TEST_P(HeldWriteTest, aListReadWhileAWriteIsOnItsWayDecidesNothing)
{
    const HeldWriteRow &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(firstSync(row.readsAhead));
    const QStringList subscribed = subscribedAtService();
    const QString removed = subscribed.last();
    const QString moved = subscribed.first();
    ASSERT_GT(unkept(removed), 0);
    const QByteArray editRoute = "/reader/api/0/subscription/edit";
    std::atomic<bool> released { false };
    m_service->injectFailure(editRoute,
                             { .times = 1, .heldUntil = [&] { return released.load(); } });
    std::atomic<bool> written { false };
    std::thread write([&] {
        EXPECT_TRUE(m_connector.setLabel(QStringLiteral("user/-/label/Elsewhere"), moved));
        written = true;
    });
    ASSERT_TRUE(spinUntil([&] { return m_service->requests(editRoute).size() == 1; }));

    const QString added = QStringLiteral("feed/http://added.example.com/feed");
    constexpr qint64 FirstAddedItem = 0x7900000000000000LL;
    m_service->withState([&](ReaderServiceState &state) {
        state.account->addFeed(added, QStringLiteral("Added Elsewhere"),
                               QStringLiteral("http://added.example.com/"));
        // Older than anything the reading list asks for now.
        for (int i = 0; i < 30; ++i)
            addSampleItem(*state.account, FirstAddedItem + i,
                          (m_clock.unixSeconds() - 2 * 86400 - i) * 1000000, added);
        state.account->feed(removed)->subscribed = false;
    });
    run(row.held);
    EXPECT_FALSE(written.load());
    released = true;
    spinUntil([&] { return written.load(); });
    write.join();
    m_service->clearFailures();

    run(row.next);
    const QList<qint64> addedItems = itemsAtService(added);
    EXPECT_EQ(stored(addedItems), addedItems.size());
    EXPECT_EQ(unkept(removed), 0);
    EXPECT_EQ(waiting(), 0);
}

std::vector<HeldWriteRow> heldWriteRows()
{
    std::vector<HeldWriteRow> rows;
    for (const ListPass held : { ListPass::FullCycle, ListPass::Refresh })
        for (const ListPass next : { ListPass::FullCycle, ListPass::Refresh })
            for (const bool ahead : { true, false })
                rows.push_back({ held, next, ahead });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldWriteTest, testing::ValuesIn(heldWriteRows()),
                         [](const testing::TestParamInfo<HeldWriteRow> &info) {
                             return heldWriteRowName(info.param);
                         });

} // namespace tavik::test
