#include "sync/FolderTagEntries.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "sync/LocalUnreadQueries.h"
#include "tests/sync/StoreSnapshot.h"
#include "tests/sync/SyncEngineFixture.h"

#include <atomic>
#include <optional>
#include <thread>

namespace tavik::test {
namespace {

int subscribedItems(ReaderService &service)
{
    int items = 0;
    service.withState([&items](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items())
            items += state.account->isSubscribed(item.streamId) ? 1 : 0;
    });
    return items;
}

QSet<QString> tags(ReaderService &service)
{
    QSet<QString> tags;
    service.withState([&tags](ReaderServiceState &state) {
        for (const QString &label : state.account->labels()) {
            if (!state.account->isFolder(label))
                tags.insert(state.account->labelStream(label));
        }
    });
    return tags;
}

TEST_F(SyncEngineTest, firstCycleOfANewAccountMirrorsTheWholeAccount)
{
    // The sidebar build names the tags; the cycle fills their rows.
    m_engine->state().setAllTags(tags(*m_service));
    ASSERT_FALSE(m_engine->state().allTags().isEmpty());
    runFullCycle();

    const QList<QByteArray> ids = requestTargets("/reader/api/0/stream/items/ids");
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_TRUE(std::any_of(ids.cbegin(), ids.cend(), [](const QByteArray &t) {
        return t.contains("?s=user/-/state/com.google/reading-list&n=2500&ot=0&");
    }));
    // Feed batches may arrive in any order (they are read ahead together);
    // exactly one of them, the first, leads with the user's own streams.
    const auto feedBatches = std::count_if(ids.cbegin(), ids.cend(),
                                           [](const QByteArray &t) { return t.contains("n=50&"); });
    ASSERT_GT(feedBatches, 0);
    EXPECT_EQ(std::count_if(ids.cbegin(), ids.cend(),
                            [](const QByteArray &t) {
                                return t.contains("n=50&")
                                    && t.contains("?s=user/-/state/com.google/broadcast&s=user/"
                                                  "-/state/com.google/like&s=user/-/state/"
                                                  "com.google/starred&");
                            }),
              1);
    for (const TestHttpRequest &request :
         m_service->requests("/reader/api/0/stream/items/contents"))
        EXPECT_LE(request.body.count("i="), 2 * 250 + 1);

    EXPECT_EQ(InfoStamps::read(InfoStamps::LastArticlesIDRefresh), QStringLiteral("1700000000"));
    EXPECT_EQ(InfoStamps::read(InfoStamps::LastArticlesStateRefresh), QStringLiteral("1700000000"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched != 1")), 0);
    EXPECT_GE(count(QStringLiteral("SELECT count(1) FROM articles WHERE recommendation = 0")),
              subscribedItems(*m_service));
    EXPECT_GT(count(QStringLiteral("SELECT count(1) FROM memdb.recommarticles")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT count(1) FROM folderIDs")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT count(1) FROM tagIDs")), 0);

    EXPECT_EQ(m_engine->state().cachingState(), QString());
    EXPECT_FALSE(m_engine->state().isCachingAllInBackground.load());
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 1);
    EXPECT_GE(posted(QStringLiteral("networkActivityStart")), 1);
    EXPECT_EQ(posted(QStringLiteral("networkActivityStart")),
              posted(QStringLiteral("networkActivityStop")));
    EXPECT_EQ(m_shell.cleanedImageCache.load(), 1);
    const int unread = LocalUnreadQueries::getUnreadCountFromDB();
    EXPECT_GT(unread, 0);
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), unread);
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::AllUnread), unread);
    ASSERT_FALSE(m_shell.shownCounts.isEmpty());
    EXPECT_EQ(m_shell.shownCounts.last(), unread);
}

TEST_F(SyncEngineTest, startupBatchesFillTheShownListUpToTheLimitWithoutNotices)
{
    m_engine->state().setCurrentFeed(SyncContext::ReadingList);
    runFullCycle();
    EXPECT_GE(m_list.articles.size(), 1);
    EXPECT_LE(m_list.articles.size(), 120 + 250);
    EXPECT_TRUE(m_shell.notices.isEmpty());
    QSet<QString> postIDs;
    for (const ArticlePtr &article : m_list.articles)
        postIDs.insert(article->postID());
    EXPECT_EQ(postIDs.size(), m_list.articles.size());
}

const QString ReadingListQuery = QStringLiteral("s=user/-/state/com.google/reading-list&");

TEST_F(SyncEngineTest, aSecondCycleAsksOnlySinceTheStampAndLeavesUnchangedRowsAlone)
{
    runFullCycle();
    const int articles = count(QStringLiteral("SELECT count(1) FROM articles"));
    m_service->clearRequests();
    clearPosted();
    m_clock.advance(3600);
    runFullCycle();
    const QList<QByteArray> ids = requestTargets("/reader/api/0/stream/items/ids");
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_TRUE(std::any_of(ids.cbegin(), ids.cend(), [](const QByteArray &t) {
        return t.contains("?s=user/-/state/com.google/reading-list&n=10000&ot=1700000000&");
    }));
    for (const QByteArray &target : ids)
        EXPECT_FALSE(target.contains("s=user/-/state/com.google/broadcast&")) << target.constData();
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles")), articles);
    // Nothing new: the last ids load asks since the stamp, finds nothing,
    // and neither moves the stamp nor re-queues the newest item.
    const auto lastIdsLoad = std::find_if(ids.cbegin(), ids.cend(), [](const QByteArray &target) {
        return target.contains("s=user/-/state/com.google/reading-list&n=1&");
    });
    ASSERT_NE(lastIdsLoad, ids.cend());
    EXPECT_TRUE(lastIdsLoad->contains("&ot=1700000000&")) << lastIdsLoad->constData();
    EXPECT_EQ(InfoStamps::read(InfoStamps::LastArticlesIDRefresh), QStringLiteral("1700000000"));
    QStringList newest;
    onWorker([&] {
        newest = m_connector.getJSONIDsForFeed(ReadingListQuery, QStringLiteral("0"),
                                               QStringLiteral("1"));
    });
    ASSERT_EQ(newest.size(), 1);
    const QByteArray newestField = "i=" + newest.first().toLatin1() + "&";
    for (const TestHttpRequest &request :
         m_service->requests("/reader/api/0/stream/items/contents"))
        EXPECT_FALSE(request.body.contains(newestField)) << request.body.constData();
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 1);
}

TEST_F(SyncEngineTest, aCycleStartedWhileOneRunsIsRefused)
{
    ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
    EXPECT_FALSE(m_engine->cacheAllFeedsInBackground());
    ASSERT_TRUE(spinUntil([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000));
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 1);
}

TEST_F(SyncEngineTest, aFeedGoneFromTheAccountLeavesEveryParentInTheSidebar)
{
    runFullCycle();
    QString feed;
    QString folder;
    m_service->withState([&](ReaderServiceState &state) {
        for (SampleFeed &candidate : state.account->feeds()) {
            if (candidate.subscribed && !candidate.folders.isEmpty()) {
                feed = candidate.streamId;
                folder = state.account->labelStream(candidate.folders.first());
                candidate.subscribed = false;
                return;
            }
        }
    });
    ASSERT_FALSE(feed.isEmpty());
    // Filed under its folder first, and also under the feeds section (the
    // first cycle filed it there alone).
    m_sidebar->removeItemFromEveryParent(feed);
    m_sidebar->addChild(QStringLiteral("3"), folder, QStringLiteral("Folder"), {});
    m_sidebar->addChild(folder, feed, QStringLiteral("Feed"), {});
    m_sidebar->addChild(QStringLiteral("2"), feed, QStringLiteral("Feed"), {});
    ASSERT_EQ(m_sidebar->nodeForKey(feed)->parentKey(), folder);

    m_clock.advance(3600);
    runFullCycle();

    EXPECT_EQ(m_sidebar->nodeForKey(feed), nullptr);
    for (const QString &parent : { folder, QStringLiteral("2") }) {
        for (const SidebarNodePtr &child : m_sidebar->getChildrenForNode(parent))
            EXPECT_NE(child->nodeKey(), feed) << parent.toStdString();
    }
    for (const Sidebar::Row &row : m_sidebar->visibleRows())
        EXPECT_NE(row.node->nodeKey(), feed);
}

// A small account: the cycle reaches its subscription list at once.
class SubscriptionListTest : public SyncEngineTest
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override { return sampleAccountOf(4); }

    QSet<QString> subscriptionsInTheState() const
    {
        QSet<QString> ids;
        for (const SubscriptionObjectPtr &subscription : m_engine->state().allSubscriptions())
            ids.insert(subscription->idname());
        return ids;
    }
};

// The user unsubscribes from a feed in the window while the next cycle asks
// for the subscription list, and elsewhere another feed was unsubscribed
// from before. The unsubscribe is on its way to the service (its edit token
// held) until the Nth list request comes in; each list asked for meanwhile
// may still name the feed. No such list is applied: the cycle asks again,
// and when every list it asks for came older than the change, it keeps the
// window's list (the other feed waits for the next pass). After the next
// refresh the state lists neither feed.
TEST_F(SubscriptionListTest, aListOlderThanAnUnsubscribeInTheWindowIsNotApplied)
{
    for (const int deliveredAt : { 1, 2, 3 }) {
        SCOPED_TRACE(deliveredAt);
        startOver();
        runFullCycle();
        QString gone;
        QString goneElsewhere;
        m_service->withState([&](ReaderServiceState &state) {
            for (SampleFeed &feed : state.account->feeds()) {
                if (!feed.subscribed)
                    continue;
                if (gone.isEmpty()) {
                    gone = feed.streamId;
                } else if (goneElsewhere.isEmpty()) {
                    goneElsewhere = feed.streamId;
                    feed.subscribed = false;
                }
            }
        });
        ASSERT_FALSE(goneElsewhere.isEmpty());
        ASSERT_TRUE(subscriptionsInTheState().contains(gone));

        // What the window does: the service's unsubscribe on its way, the
        // store and the subscription list at once.
        std::atomic<bool> tokenReleased { false };
        m_service->clearRequests();
        m_service->injectFailure("/reader/api/0/token",
                                 { .times = 1, .heldUntil = [&] { return tokenReleased.load(); } });
        std::atomic<bool> accepted { false };
        std::atomic<bool> written { false };
        std::thread unsubscribe([&] {
            accepted = m_connector.unsubscribeFromFeed(gone);
            written = true;
        });
        ASSERT_TRUE(
            spinUntil([&] { return m_service->requests("/reader/api/0/token").size() == 1; }));
        FolderTagEntries::unsubscribedFromFeedAtGoogle(gone);
        m_engine->state().editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
            list.removeIf([&](const SubscriptionObjectPtr &s) { return s->idname() == gone; });
        });

        int lists = 0;
        m_service->withState([&](ReaderServiceState &state) {
            state.beforeAnswer = [&](const TestHttpRequest &request, ReaderServiceState &service) {
                if (request.path != "/reader/api/0/subscription/list" || ++lists != deliveredAt)
                    return false;
                // This list, made now, comes once the write's reply is in.
                service.failures.insert(
                    request.path, { .times = 1, .heldUntil = [&] { return written.load(); } });
                tokenReleased = true;
                return false;
            };
        });
        m_clock.advance(3600);
        runFullCycle();
        tokenReleased = true;
        unsubscribe.join();
        m_service->clearFailures();
        m_service->withState([](ReaderServiceState &state) { state.beforeAnswer = nullptr; });
        EXPECT_TRUE(accepted.load());
        // Asked until a list came after the write's reply, three times at most.
        EXPECT_EQ(m_service->requests("/reader/api/0/subscription/list").size(),
                  std::min(deliveredAt + 1, 3));
        EXPECT_FALSE(subscriptionsInTheState().contains(gone));
        EXPECT_EQ(subscriptionsInTheState().contains(goneElsewhere), deliveredAt == 3);

        m_clock.advance(700);
        runRefresh();
        EXPECT_FALSE(subscriptionsInTheState().contains(gone));
        EXPECT_FALSE(subscriptionsInTheState().contains(goneElsewhere));
    }
}

} // namespace
} // namespace tavik::test

namespace tavik::test {
namespace {

// An item the user keeps whatever feed it is in: starred, liked, shared, or
// a friend's like or share.
bool keptByTheUser(const SampleItem &item)
{
    return item.streams.contains(QStringLiteral("state/com.google/starred"))
        || item.streams.contains(QStringLiteral("state/com.google/like"))
        || item.streams.contains(QStringLiteral("state/com.google/broadcast"))
        || !item.likers.isEmpty() || !item.shares.isEmpty();
}

// The friends' shares step asks for each shared item once, however often the
// id list names it.
// The reading list names a feed's items only while it is subscribed to: an
// item that no pass listed before the unsubscribe comes by the user's own
// streams alone, and only one that the unsubscribe keeps. Also when its id
// waits as a recommendation (the recommendations' load failed): the
// recommendations' next load would store it among them only.
struct KeptUnlistedRow
{
    const char *name;
    // The id rows' state, none when no pass listed them.
    std::optional<int> waiting;
};

void PrintTo(const KeptUnlistedRow &row, std::ostream *out)
{
    *out << row.name;
}

class KeptUnlistedTest : public SyncEngineTest, public testing::WithParamInterface<KeptUnlistedRow>
{
};

TEST_P(KeptUnlistedTest, anItemKeptByAnUnsubscribeThatNoPassListedIsStoredByTheNextCycle)
{
    runFullCycle();
    QString feed;
    qint64 starred = 0;
    qint64 plain = 0;
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        for (const SampleItem &item : account.items()) {
            if (!account.isSubscribed(item.streamId) || (!feed.isEmpty() && item.streamId != feed)
                || keptByTheUser(item))
                continue;
            feed = item.streamId;
            if (!starred)
                starred = item.id;
            else if (!plain)
                plain = item.id;
        }
        account.addStream(*account.item(starred), QStringLiteral("state/com.google/starred"),
                          NowSeconds * 1000000);
        account.invalidateListings();
    });
    ASSERT_NE(plain, 0);
    // Neither was listed: the pass that would have listed them failed.
    for (const qint64 id : { starred, plain }) {
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("DELETE FROM articles WHERE postID = ?"), { postID(id) });
        if (GetParam().waiting)
            SQLiteWrapper::sharedManager().executeUpdate(
                QStringLiteral("UPDATE articleIDs SET fetched = ? WHERE atomicID = ?"),
                { *GetParam().waiting, ItemIds::atomicIDFromPostID(postID(id)) });
        else
            SQLiteWrapper::sharedManager().executeUpdate(
                QStringLiteral("DELETE FROM articleIDs WHERE atomicID = ?"),
                { ItemIds::atomicIDFromPostID(postID(id)) });
    }
    unsubscribeInTheWindow(feed);

    m_clock.advance(3600);
    runFullCycle();

    EXPECT_EQ(
        count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? AND favored = 1"),
              { postID(starred) }),
        1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"), { postID(plain) }),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched != 1")), 0);

    // That listing names every item the user's own streams ever held: once
    // one finds them all stored, the cycles list them from the beginning no
    // more.
    m_service->clearRequests();
    for (int cycle = 0; cycle < 3; ++cycle) {
        m_clock.advance(3600);
        runFullCycle();
    }
    int ownStreamListings = 0;
    for (const QByteArray &target : requestTargets(IdsRoute))
        ownStreamListings += target.startsWith(IdsRoute + "?s=user/-/state/com.google/broadcast&")
                && target.contains("&n=10000&ot=0&")
            ? 1
            : 0;
    EXPECT_EQ(ownStreamListings, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeptUnlistedTest,
                         testing::Values(KeptUnlistedRow { "neverListed", std::nullopt },
                                         KeptUnlistedRow { "waitingAsARecommendation", 3 }),
                         [](const testing::TestParamInfo<KeptUnlistedRow> &info) {
                             return std::string(info.param.name);
                         });

// An item of a feed unsubscribed from, starred, liked or shared after a
// listing found every kept item stored: no list but the user's own streams
// names it.
struct KeptLaterRow
{
    const char *name;
    const char *stream;
    const char *column;
    // Starred in the window (the service's write), or elsewhere.
    bool inTheWindow;
};

const KeptLaterRow KeptLaterRows[] = {
    { "starredElsewhere", "state/com.google/starred", "favored", false },
    { "likedElsewhere", "state/com.google/like", "like", false },
    { "sharedElsewhere", "state/com.google/broadcast", "shared", false },
    { "starredInTheWindow", "state/com.google/starred", "favored", true },
};

TEST_F(SyncEngineTest, anItemOfAFeedUnsubscribedFromKeptSinceIsStoredByTheNextCycle)
{
    // The service's writes are stamped by the engine's clock.
    m_service->withState([this](ReaderServiceState &state) {
        state.clock = [this] { return m_clock.now().toMSecsSinceEpoch() * 1000; };
    });
    runFullCycle();
    QString feed;
    QList<qint64> items;
    m_service->withState([&](ReaderServiceState &state) {
        const ReaderAccount &account = *state.account;
        for (const SampleItem &item : account.items()) {
            if (!account.isSubscribed(item.streamId) || (!feed.isEmpty() && item.streamId != feed)
                || keptByTheUser(item))
                continue;
            feed = item.streamId;
            items.append(item.id);
        }
    });
    ASSERT_GE(items.size(), qsizetype(std::size(KeptLaterRows)));
    unsubscribeInTheWindow(feed);
    // This cycle's listing finds every item the unsubscribe kept stored.
    m_clock.advance(3600);
    runFullCycle();

    for (std::size_t i = 0; i < std::size(KeptLaterRows); ++i) {
        const KeptLaterRow &row = KeptLaterRows[i];
        SCOPED_TRACE(row.name);
        const qint64 id = items.at(qsizetype(i));
        ASSERT_EQ(stored({ id }), 0);
        m_clock.advance(600);
        if (row.inTheWindow) {
            ArticlePtr article = Article::create();
            article->setPostID(postID(id));
            article->setFeedID(postID(id));
            article->setSourceID(feed);
            onWorker([&] { EXPECT_TRUE(m_connector.setFavor(article)); });
        } else {
            m_service->withState([&](ReaderServiceState &state) {
                state.account->addStream(*state.account->item(id), QString::fromLatin1(row.stream),
                                         m_clock.now().toMSecsSinceEpoch() * 1000);
                state.account->invalidateListings();
            });
        }
        m_clock.advance(3600);
        runFullCycle();
        EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? AND %1 = 1")
                            .arg(QLatin1String(row.column)),
                        { postID(id) }),
                  1);
        EXPECT_EQ(waiting(), 0);
    }
}

TEST_F(SyncEngineTest, friendsSharesAskForARepeatedIdOnce)
{
    QByteArray ids = R"({"itemRefs":[)";
    for (int n = 0; n < 20000; ++n)
        ids += R"({"id":"5","timestampUsec":"1","directStreamIds":["feed/http://a.example/"]},)";
    ids += R"({"id":"6","timestampUsec":"2","directStreamIds":["feed/http://b.example/"]}]})";
    m_service->server().route("GET", "/reader/api/0/stream/items/ids",
                              TestHttpResponse::text(200, ids, "application/json"));

    onWorker([this] {
        m_engine->itemIds().loadFriendsSharedArticlesFromGoogleSince(QStringLiteral("0"),
                                                                     QStringLiteral("500"));
    });

    const QList<TestHttpRequest> posts = m_service->requests("/reader/api/0/stream/items/contents");
    ASSERT_EQ(posts.size(), 1);
    const QByteArray body = posts.constFirst().body;
    EXPECT_TRUE(
        body.startsWith("s=feed%2Fhttp%3A%2F%2Fa.example%2F&s=feed%2Fhttp%3A%2F%2Fb.example%2F&"
                        "i=5&it=1&indexes=0&i=6&it=2&indexes=1&rs="))
        << body.left(300).constData();
    EXPECT_LT(body.size(), 400);
}

} // namespace
} // namespace tavik::test

namespace tavik::test {
namespace {

// How an id listing goes wrong.
enum class ListingFault {
    Status503,
    // A page of another kind (a proxy's, a captive portal's) with status 200.
    HtmlWith200,
    // Half the reply, then the connection closes.
    CutMidBody,
    // Half the reply, framed as a whole one.
    CutInHalf,
    // A whole list that names no id.
    EmptyList,
};

// What changes at the service before the failing passes.
enum class ServiceChange {
    None,
    // A note of the user's and an item of a feed come.
    NewItems,
    // A feed unsubscribed from before the first pass is subscribed to again.
    FeedSubscribed,
};

struct ListingRow
{
    const char *name;
    // The id listings that go wrong: those whose query holds this text.
    QByteArray matching;
    ListingFault fault;
    // How many of them go wrong; -1: all, through the failing passes.
    int times;
    // Passes, "F" a full cycle and "R" a refresh: before the listings go
    // wrong, while they do, and after.
    const char *before;
    const char *failing;
    const char *after;
    ServiceChange change = ServiceChange::None;
    // The stamp that stays where it was through the failing passes.
    QString heldStamp = {};
};

void PrintTo(const ListingRow &row, std::ostream *out)
{
    *out << row.name;
}

const QByteArray ReadingListFirstSync = "s=user/-/state/com.google/reading-list&n=2500&";

// One listing that fails or breaks off once (or through several passes)
// costs no item and no share for good: the stamp it would have vouched for
// stays where it was, and the next pass lists what it missed. Each row ends
// with the store an undamaged run of the same passes gives.
const ListingRow ListingRows[] = {
    { "firstSyncReadingList503", ReadingListFirstSync, ListingFault::Status503, 1, "", "F", "F",
      ServiceChange::None, InfoStamps::LastArticlesIDRefresh },
    { "firstSyncReadingListHtmlWith200", ReadingListFirstSync, ListingFault::HtmlWith200, 1, "",
      "F", "F", ServiceChange::None, InfoStamps::LastArticlesIDRefresh },
    { "firstSyncReadingListCutMidBody", ReadingListFirstSync, ListingFault::CutMidBody, 1, "", "F",
      "F", ServiceChange::None, InfoStamps::LastArticlesIDRefresh },
    { "firstSyncReadingListCutInHalf", ReadingListFirstSync, ListingFault::CutInHalf, 1, "", "F",
      "F", ServiceChange::None, InfoStamps::LastArticlesIDRefresh },
    // Every reading-list listing (the cycle's, its newest id, the unread
    // list) through three passes: the shares stored meanwhile stay shares
    // when their items are loaded by id afterwards.
    { "everyReadingListListingThroughThreePasses", "s=user/-/state/com.google/reading-list&",
      ListingFault::Status503, -1, "", "FRF", "F", ServiceChange::None,
      InfoStamps::LastArticlesIDRefresh },
    { "firstSyncOwnStreamsBatchCutInHalf", "s=user/-/state/com.google/broadcast&",
      ListingFault::CutInHalf, 1, "", "F", "F", ServiceChange::None,
      InfoStamps::LastArticlesIDRefresh },
    { "firstSyncCreatedHtmlWith200", "s=user/-/state/com.google/created&",
      ListingFault::HtmlWith200, 1, "", "F", "F", ServiceChange::None,
      InfoStamps::LastArticlesIDRefresh },
    { "laterCycleReadingListCutInHalf", "s=user/-/state/com.google/reading-list&n=10000&",
      ListingFault::CutInHalf, 1, "F", "F", "R", ServiceChange::NewItems,
      InfoStamps::LastArticlesIDRefresh },
    { "refreshCreated503", "s=user/-/state/com.google/created&", ListingFault::Status503, 1, "F",
      "R", "R", ServiceChange::NewItems, InfoStamps::LastArticlesIDRefresh },
    { "friendsListHtmlWith200", "s=user/-/state/com.google/broadcast-friends&",
      ListingFault::HtmlWith200, 1, "", "F", "F", ServiceChange::None,
      InfoStamps::LastFriendsShareRefresh },
    { "friendsListCutInHalf", "s=user/-/state/com.google/broadcast-friends&",
      ListingFault::CutInHalf, 1, "", "F", "F", ServiceChange::None,
      InfoStamps::LastFriendsShareRefresh },
    // An account's first friends' list that names nothing may be a glitch's
    // as well: past its stamp the shares made before it are never listed.
    { "firstSyncFriendsListEmpty", "s=user/-/state/com.google/broadcast-friends&",
      ListingFault::EmptyList, 1, "", "F", "F", ServiceChange::None,
      InfoStamps::LastFriendsShareRefresh },
    // A tag's list replaces its rows only when read whole.
    { "tagListCutInHalf", "label%2FFavourites&", ListingFault::CutInHalf, 1, "F", "F", "" },
    // A feed found added is listed again until its list comes whole.
    { "cycleAddedFeedCutInHalf", "&n=200&", ListingFault::CutInHalf, 1, "F", "F", "F",
      ServiceChange::FeedSubscribed },
    { "refreshAddedFeedCutInHalf", "&n=100&", ListingFault::CutInHalf, 1, "F", "R", "R",
      ServiceChange::FeedSubscribed },
    // An empty list may be a glitch's: the feed is listed again by the next
    // pass (its items are older than any stamp, and no later listing names
    // them).
    { "cycleAddedFeedEmpty", "&n=200&", ListingFault::EmptyList, 1, "F", "F", "RF",
      ServiceChange::FeedSubscribed },
    { "refreshAddedFeedEmpty", "&n=100&", ListingFault::EmptyList, 1, "F", "R", "RF",
      ServiceChange::FeedSubscribed },
};

class ListingFailureTest : public SyncEngineTest, public testing::WithParamInterface<ListingRow>
{
protected:
    struct Run
    {
        QMap<QString, QStringList> store;
        int articles = 0;
        int sharesStoredAsShares = 0;
    };

    // The row's passes, with its fault in place through the failing ones
    // (none: undamaged).
    Run run(const ListingRow &row, bool damaged)
    {
        startOver();
        nameTags();
        if (row.change == ServiceChange::FeedSubscribed)
            setFeedSubscribed(false);
        bool first = true;
        const auto passes = [&](const char *letters) {
            for (const char *pass = letters; *pass; ++pass) {
                if (!first)
                    m_clock.advance(*pass == 'F' ? 3600 : 700);
                first = false;
                *pass == 'F' ? runFullCycle() : runRefresh();
                m_engine->state().isCurrentlyLoading = false;
            }
        };
        passes(row.before);
        if (row.change == ServiceChange::NewItems)
            addNewItems();
        if (row.change == ServiceChange::FeedSubscribed)
            setFeedSubscribed(true);
        const QString stampBefore = InfoStamps::read(row.heldStamp);
        if (damaged)
            m_service->injectFailure(IdsRoute, failure(row));
        passes(row.failing);
        if (damaged && row.times > 0) {
            // The row's listing was asked for, and went wrong.
            m_service->withState([](ReaderServiceState &state) {
                EXPECT_EQ(state.failures.value(IdsRoute).times, 0);
            });
        }
        m_service->clearFailures();
        if (damaged && !row.heldStamp.isEmpty()) {
            EXPECT_EQ(InfoStamps::read(row.heldStamp), stampBefore) << row.heldStamp.toStdString();
        }
        passes(row.after);
        return { withoutStamps(normalisedStore(m_service->port())),
                 count(QStringLiteral("SELECT count(1) FROM articles WHERE recommendation = 0")),
                 sharesStoredAsShares() };
    }

    static InjectedFailure failure(const ListingRow &row)
    {
        InjectedFailure failure;
        failure.times = row.times;
        failure.matching = row.matching;
        switch (row.fault) {
        case ListingFault::Status503:
            failure.statusCode = 503;
            break;
        case ListingFault::HtmlWith200:
            failure.contentType = "text/html";
            failure.damage = [](QByteArray &body) {
                body = "<!DOCTYPE html><html><body><p>Please sign in to the network.</p></body>"
                       "</html>";
            };
            break;
        case ListingFault::CutMidBody:
            failure.cutMidBody = true;
            break;
        case ListingFault::CutInHalf:
            failure.damage = [](QByteArray &body) { body.truncate(body.size() / 2); };
            break;
        case ListingFault::EmptyList:
            failure.damage = [](QByteArray &body) { body = "{\"itemRefs\":[]}"; };
            break;
        }
        return failure;
    }

    // The account's last feed.
    void setFeedSubscribed(bool subscribed)
    {
        m_service->withState([&](ReaderServiceState &state) {
            state.account->feeds().last().subscribed = subscribed;
            state.account->invalidateListings();
        });
    }

    // Made after the last pass's stamp, before the next pass.
    void addNewItems()
    {
        const qint64 crawlUsec = (m_clock.unixSeconds() + 100) * 1000000;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            QString feed;
            for (const SampleFeed &sample : account.feeds()) {
                if (feed.isEmpty() && sample.subscribed)
                    feed = sample.streamId;
            }
            addSampleItem(account, 9000000001LL, crawlUsec, feed);
            SampleItem note;
            note.id = 9000000002LL;
            note.streamId
                = QStringLiteral("user/%1/source/com.google/post").arg(account.user().userId);
            note.title = QStringLiteral("A note");
            note.link = QStringLiteral("http://www.example.com/note/new");
            note.body = QStringLiteral("<p>A note.</p>");
            note.crawlUsec = crawlUsec;
            for (const char *stream : { "created", "post", "read" })
                note.streams.insert(QStringLiteral("state/com.google/") + QLatin1String(stream),
                                    crawlUsec);
            account.addItem(note);
        });
    }

    int serviceItems()
    {
        int items = 0;
        m_service->withState(
            [&](ReaderServiceState &state) { items = int(state.account->items().size()); });
        return items;
    }

    int sharedItems()
    {
        int shared = 0;
        m_service->withState([&](ReaderServiceState &state) {
            for (const SampleItem &item : state.account->items())
                shared += item.shares.isEmpty() ? 0 : 1;
        });
        return shared;
    }

    // Rows that came from the friends' shared items: who shared the item
    // stands as its author, the friends' stream as where it came from.
    static int sharesStoredAsShares()
    {
        return count(QStringLiteral("SELECT count(1) FROM articles WHERE broadcastFriends = 1 AND "
                                    "subscriptionID LIKE '%/state/com.google/broadcast-friends'"));
    }
};

TEST_P(ListingFailureTest, aListingThatFailsCostsNothingForGood)
{
    const ListingRow &row = GetParam();
    const Run undamaged = run(row, false);
    const Run damaged = run(row, true);
    EXPECT_EQ(damaged.articles, serviceItems());
    EXPECT_EQ(damaged.sharesStoredAsShares, sharedItems());
    EXPECT_EQ(undamaged.sharesStoredAsShares, sharedItems());
    expectSameStore(undamaged.store, damaged.store);
}

INSTANTIATE_TEST_SUITE_P(Rows, ListingFailureTest, testing::ValuesIn(ListingRows),
                         [](const testing::TestParamInfo<ListingRow> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tavik::test
