#include "data/store/SQLiteWrapper.h"
#include "sync/AddedFeeds.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIdPipeline.h"
#include "sync/ReplyBreaks.h"
#include "sync/StreamEscaping.h"
#include "sync/UnsubscribedFeeds.h"
#include "tests/sync/SyncEngineFixture.h"
#include "tools/ReaderItemId.h"

#include <QUrl>

// A reply read whole with nothing in it is what the service sends for a
// list that is empty, and also what a glitch of its sends. Taken at its
// word once, it leaves a record forgotten or a stamp moved past what it
// never brought; so it is taken at its word only once it has come empty in
// a few passes.

namespace tavik::test {
namespace {

// The reply's own form with its entries left out.
void leaveOutEntries(QByteArray &body)
{
    if (body.startsWith('{')) {
        body = "{\"itemRefs\":[]}";
        return;
    }
    const qsizetype entry = body.indexOf("<entry");
    if (entry >= 0)
        body = body.left(entry) + "</feed>";
}

InjectedFailure emptyReplies(const QByteArray &matching, int times)
{
    InjectedFailure failure;
    failure.times = times;
    failure.matching = matching;
    failure.damage = leaveOutEntries;
    return failure;
}

QByteArray feedFragment(const QString &streamId)
{
    return "s=" + StreamEscaping::escapedStreamId(streamId).toUtf8() + "&";
}

class EmptyRepliesTest : public SyncEngineTest
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(6); }

    // The service's subscription to the account's last feed.
    void setLastFeedSubscribed(bool subscribed)
    {
        m_service->withState([&](ReaderServiceState &state) {
            state.account->feeds().last().subscribed = subscribed;
            state.account->invalidateListings();
        });
    }

    QString lastFeed()
    {
        QString streamId;
        m_service->withState(
            [&](ReaderServiceState &state) { streamId = state.account->feeds().last().streamId; });
        return streamId;
    }

    QList<qint64> itemsOf(const QString &streamId)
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

    // A new item of a subscribed feed, crawled a minute ago, so that each
    // refresh lists one and moves the items' stamp.
    void addArrivingItem()
    {
        const qint64 crawlUsec = (m_clock.unixSeconds() - 60) * 1000000;
        m_service->withState([&](ReaderServiceState &state) {
            QString feed;
            for (const SampleFeed &sample : state.account->feeds()) {
                if (feed.isEmpty() && sample.subscribed)
                    feed = sample.streamId;
            }
            addSampleItem(*state.account, m_nextItem++, crawlUsec, feed);
        });
    }

    void refreshes(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_clock.advance(700);
            addArrivingItem();
            runRefresh();
        }
    }

    // The id listings from the beginning of `streamId` alone: those of a
    // feed found added.
    int addedFeedListings(const QString &streamId)
    {
        int listings = 0;
        for (const QByteArray &target : requestTargets(IdsRoute)) {
            if (target.contains("?" + feedFragment(streamId)) && target.contains("&ot=0"))
                ++listings;
        }
        return listings;
    }

    qint64 m_nextItem = 0x7900000000000000LL;
};

// Rows stored from the friends' list: the sharer's stream stands as where
// the item came from.
int storedAsShare(qint64 id)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral(
            "SELECT count(1) FROM articles WHERE postID = ? AND broadcastFriends = 1 AND "
            "subscriptionID LIKE '%/state/com.google/broadcast-friends'"),
        { ReaderItemId::atomId(id) });
    return result.count() == 0 ? 0 : result.rowAtIndex(0).intForColumnIndex(0);
}

struct ShareRow
{
    const char *name;
    // Whether the shared item's feed is subscribed to.
    bool subscribed;
    // How many passes the share's items reply comes empty in; -1: every one.
    int emptyPasses;
};

void PrintTo(const ShareRow &row, std::ostream *out)
{
    *out << row.name;
}

class EmptyShareReplyTest : public EmptyRepliesTest, public testing::WithParamInterface<ShareRow>
{
};

// One share asked for, and its items reply whole but empty, while items
// keep arriving (so the refresh asks for shares from the items' stamp too):
// the friends' stamp holds until the share comes, or its reply has come
// empty in a few passes.
TEST_P(EmptyShareReplyTest, aShareWhoseReplyCameEmptyIsAskedAgainInAFewPassesAtMost)
{
    const ShareRow &row = GetParam();
    if (!row.subscribed)
        setLastFeedSubscribed(false);
    runFullCycle();
    const qint64 shared = shareAnItem((m_clock.unixSeconds() + 60) * 1000000, row.subscribed);
    ASSERT_NE(shared, 0);
    const QByteArray sharedId = "i=" + QByteArray::number(shared) + "&";
    m_service->injectFailure(ContentsRoute, emptyReplies(sharedId, row.emptyPasses));
    m_service->clearRequests();

    refreshes(ReplyBreaks::MostEmptyReplies + 2);
    int asked = 0;
    for (const TestHttpRequest &request : m_service->requests(ContentsRoute))
        asked += isFriendsItems(request) && request.body.contains(sharedId) ? 1 : 0;
    if (row.emptyPasses < 0) {
        // Given up in the last of those passes: the stamp moved past it.
        EXPECT_EQ(asked, ReplyBreaks::MostEmptyReplies);
        EXPECT_EQ(storedAsShare(shared), 0);
        EXPECT_GT(InfoStamps::read(InfoStamps::LastFriendsShareRefresh).toLongLong(),
                  NowSeconds + 60);
    } else {
        EXPECT_EQ(asked, row.emptyPasses + 1);
        EXPECT_EQ(storedAsShare(shared), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EmptyShareReplyTest,
                         testing::Values(ShareRow { "subscribedFeedOnce", true, 1 },
                                         ShareRow { "feedNotSubscribedOnce", false, 1 },
                                         ShareRow { "feedNotSubscribedTwice", false, 2 },
                                         ShareRow { "subscribedFeedEveryPass", true, -1 }),
                         [](const testing::TestParamInfo<ShareRow> &info) {
                             return std::string(info.param.name);
                         });

// An account whose friends' list from the beginning comes whole and empty:
// the stamp holds (a glitch's empty list would leave every earlier share
// unlisted for good) until the list has come so in a few passes, and then
// moves, so that the account lists its shares since the stamp as any other.
TEST_F(EmptyRepliesTest, aFirstFriendsListThatStaysEmptyMovesTheStampInAFewPasses)
{
    m_service->injectFailure(IdsRoute,
                             emptyReplies("?" + ItemIdPipeline::FriendsFragment.toUtf8(), -1));
    runFullCycle();
    for (int pass = 2; pass <= ItemIdPipeline::MostEmptyFirstFriendsLists; ++pass) {
        EXPECT_TRUE(InfoStamps::read(InfoStamps::LastFriendsShareRefresh).isEmpty()) << pass;
        refreshes(1);
    }
    EXPECT_GE(InfoStamps::read(InfoStamps::LastFriendsShareRefresh).toLongLong(), NowSeconds);
    m_service->clearRequests();
    refreshes(1);
    for (const QByteArray &target : requestTargets(IdsRoute)) {
        if (target.contains("?" + ItemIdPipeline::FriendsFragment.toUtf8())) {
            EXPECT_FALSE(target.contains("&ot=0&")) << target.constData();
        }
    }
}

// A refresh's friends' list that comes whole and empty while a share waits
// at the service: the stamp holds, so the next refresh lists the share and
// stores it as a share over the item's plain row (no later list would ask
// for it from before the empty one).
TEST_F(EmptyRepliesTest, aLaterFriendsListThatComesEmptyLeavesItsStampForTheNext)
{
    runFullCycle();
    const QString before = InfoStamps::read(InfoStamps::LastFriendsShareRefresh);
    ASSERT_FALSE(before.isEmpty());
    const qint64 shared = shareAnItem((m_clock.unixSeconds() + 60) * 1000000);
    ASSERT_NE(shared, 0);
    m_service->injectFailure(IdsRoute,
                             emptyReplies("?" + ItemIdPipeline::FriendsFragment.toUtf8(), 1));
    refreshes(1);
    EXPECT_EQ(InfoStamps::read(InfoStamps::LastFriendsShareRefresh), before);
    EXPECT_EQ(storedAsShare(shared), 0);
    refreshes(1);
    EXPECT_EQ(storedAsShare(shared), 1);
}

// A feed found added whose list comes whole and empty in every pass is
// listed by a few passes, then no more.
TEST_F(EmptyRepliesTest, anAddedFeedWhoseListStaysEmptyIsListedInAFewPassesOnly)
{
    setLastFeedSubscribed(false);
    runFullCycle();
    const QString feed = lastFeed();
    setLastFeedSubscribed(true);
    m_service->injectFailure(IdsRoute, emptyReplies("?" + feedFragment(feed), -1));
    m_service->clearRequests();
    refreshes(AddedFeeds::MostEmptyListings + 2);
    m_clock.advance(3600);
    runFullCycle();
    EXPECT_EQ(addedFeedListings(feed), AddedFeeds::MostEmptyListings);
    EXPECT_TRUE(AddedFeeds::recorded().isEmpty());
}

// An account with no subscription at all, whose first sync found nothing to
// list (so wrote no items' stamp and kept no list): the first feed
// subscribed elsewhere comes whole with the next refresh.
TEST_F(EmptyRepliesTest, theFirstFeedOfAnAccountWithoutAnyIsLoadedWholeByOneRefresh)
{
    m_service->withState([](ReaderServiceState &state) {
        for (SampleFeed &feed : state.account->feeds())
            feed.subscribed = false;
        state.account->invalidateListings();
    });
    runFullCycle();
    ASSERT_TRUE(InfoStamps::read(InfoStamps::LastArticlesIDRefresh).isEmpty());
    const QString feed = lastFeed();
    setLastFeedSubscribed(true);
    const QList<qint64> items = itemsOf(feed);
    ASSERT_EQ(items.size(), 6);

    m_clock.advance(700);
    runRefresh();
    EXPECT_EQ(stored(items), items.size());
}

// The window's subscribe lists the new feed once. When that list fails, the
// feed is listed again by the next pass (whatever the service's list then
// holds) until its list comes whole.
TEST_F(EmptyRepliesTest, aFeedSubscribedInTheWindowWhoseListFailedIsListedByTheNextPass)
{
    runFullCycle();
    // The service dates the new feed's items by the test's clock: older
    // than the stamp the cycle wrote, so that only the feed's own list names
    // them.
    m_service->withState([this](ReaderServiceState &state) {
        state.clock = [this] { return m_clock.unixSeconds() * 1000000; };
    });
    const QString address = QStringLiteral("http://window1.example.com/feed");
    const QString streamId = QStringLiteral("feed/") + address;
    InjectedFailure failed;
    failed.times = 1;
    failed.statusCode = 503;
    failed.matching = "?" + feedFragment(streamId);
    m_service->injectFailure(IdsRoute, failed);
    onWorker([&] {
        ASSERT_EQ(m_connector.subscribeToFeed(address), streamId);
        UnsubscribedFeeds::subscribedAgain({ streamId });
        MainThread::runSync([&] {
            auto subscription = std::make_shared<SubscriptionObject>();
            subscription->setIdname(streamId);
            subscription->setTitle(QUrl(address).host());
            m_engine->state().editAllSubscriptions(
                [&](QList<SubscriptionObjectPtr> &list) { list.append(subscription); });
        });
        m_engine->loadSubscribedFeed(streamId);
    });
    const QList<qint64> items = itemsOf(streamId);
    ASSERT_FALSE(items.isEmpty());
    ASSERT_EQ(stored(items), 0);
    // The service's list differs from the one applied: the refresh applies it.
    m_service->withState([&](ReaderServiceState &state) {
        state.account->feeds().first().subscribed = false;
        state.account->invalidateListings();
    });

    m_clock.advance(700);
    runRefresh();
    EXPECT_EQ(stored(items), items.size());
}

} // namespace
} // namespace tavik::test
