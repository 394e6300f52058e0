#include "data/archives/WritesOnTheirWay.h"
#include "data/records/Article.h"
#include "reading/ArticleStateActions.h"
#include "reading/MarkAllAsRead.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "tests/sync/SyncEngineFixture.h"

#include <limits>

namespace tavik::test {
namespace {

TEST_F(SyncEngineTest, windowSetUpBuildsTheTreeAndRunsTheFirstCycle)
{
    m_engine->populateOutlineContentsWhenSignedIn();
    ASSERT_TRUE(spinUntil([this] { return !m_engine->state().isBuildingSidebar.load(); }, 60000));
    ASSERT_TRUE(spinUntil([this] { return !m_engine->fullCacheCycle().isRunning(); }, 120000));
    int feeds = 0;
    for (const SidebarNodePtr &node : m_sidebar->getAllChildbarNodes())
        feeds += node->nodeKey().startsWith(QLatin1String("feed/")) ? 1 : 0;
    EXPECT_GT(feeds, 0);
    EXPECT_GT(m_sidebar->getBadge(SyncContext::ReadingList), 0);
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 1);
    EXPECT_EQ(posted(QStringLiteral("networkActivityStart")),
              posted(QStringLiteral("networkActivityStop")));
}

struct Changes
{
    qint64 newItem = 0;
    qint64 readElsewhere = 0;
};

Changes changeAccount(ReaderService &service, qint64 nowUsec)
{
    Changes changes;
    service.withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        SampleItem *unread = nullptr;
        QString feed;
        for (const SampleItem &item : account.items()) {
            if (account.isSubscribed(item.streamId) && account.isUnread(item)
                && !item.readStateLocked) {
                unread = account.item(item.id);
                feed = item.streamId;
                break;
            }
        }
        ASSERT_NE(unread, nullptr);
        changes.readElsewhere = unread->id;
        account.addStream(*unread, QStringLiteral("state/com.google/read"), nowUsec);
        SampleItem added;
        added.id = 0x7123456789abcdefLL;
        added.streamId = feed;
        added.title = QStringLiteral("Fresh from the press");
        added.link = QStringLiteral("http://example.com/fresh");
        added.body = QStringLiteral("<p>news</p>");
        added.crawlUsec = nowUsec;
        account.addItem(added);
        changes.newItem = added.id;
    });
    return changes;
}

QString postIDOf(qint64 id)
{
    return ItemIds::postIDFromGenericID(QString::number(id));
}

TEST_F(SyncEngineTest, aRefreshAfterChangesElsewhereAnnouncesNewItemsAndReconcilesReadState)
{
    runFullCycle();
    m_clock.advance(700);
    const Changes changes = changeAccount(*m_service, (NowSeconds + 60) * 1000000);
    m_engine->state().setCurrentFeed(SyncContext::ReadingList);
    clearPosted();

    onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });

    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ?"),
                    { postIDOf(changes.newItem) }),
              1);
    EXPECT_EQ(single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                     { postIDOf(changes.readElsewhere) }),
              QStringLiteral("0"));
    ASSERT_EQ(m_shell.notices.size(), 1);
    EXPECT_EQ(m_shell.notices[0].title, QStringLiteral("New article"));
    EXPECT_TRUE(
        m_shell.notices[0].description.startsWith(QLatin1String("Fresh from the press\n\n")));
    EXPECT_FALSE(m_shell.notices[0].context.isEmpty());
    ASSERT_EQ(m_list.articles.size(), 1);
    EXPECT_EQ(m_list.articles[0]->postID(), postIDOf(changes.newItem));
    EXPECT_EQ(posted(QStringLiteral("networkActivityStart")),
              posted(QStringLiteral("networkActivityStop")));
    EXPECT_GT(m_sidebar->getBadge(SyncContext::ReadingList), 0);
    EXPECT_FALSE(m_shell.latest.isEmpty());
    EXPECT_FALSE(m_engine->state().isUpdatingUnreadCount.load());
    EXPECT_EQ(m_engine->state().cachingState(), QString());
}

// Counts that came while the reconciliation's unread list did not (offline,
// the counts are the ones kept from their last success) are not taken as
// handled: the next pass, with the same counts, reconciles. The items are
// no longer fresh, so that the state-change listing, which reads only fresh
// ones, leaves them to the reconciliation.
TEST_F(SyncEngineTest, countsWhoseUnreadListFailedAreReconciledByTheNextPass)
{
    runFullCycle();
    const auto pass
        = [this] { onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); }); };
    m_clock.advance(700);
    pass();
    InjectedFailure dropped;
    dropped.dropConnection = true;
    InjectedFailure emptyReply;
    emptyReply.emptyBody = true;
    // A list read to its end that names nothing: the store is never marked
    // read from it, so it is as good as missed.
    InjectedFailure emptyList;
    emptyList.damage = [](QByteArray &body) { body = R"({"itemRefs":[]})"; };
    struct Case
    {
        const char *name;
        InjectedFailure failure;
    };
    const Case cases[] = { { "server error", { 503 } },
                           { "no reply", dropped },
                           { "empty reply", emptyReply },
                           { "empty list", emptyList } };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        m_clock.advance(700);
        qint64 readElsewhere = 0;
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            for (const SampleItem &item : account.items()) {
                if (account.isSubscribed(item.streamId) && account.isUnread(item)
                    && !item.readStateLocked
                    && count(QStringLiteral("SELECT count(1) FROM articles WHERE postID = ? "
                                            "AND unread = 1 AND fresh = 0"),
                             { postIDOf(item.id) })
                        == 1) {
                    readElsewhere = item.id;
                    account.addStream(*account.item(item.id),
                                      QStringLiteral("state/com.google/read"),
                                      m_clock.unixSeconds() * 1000000);
                    break;
                }
            }
        });
        ASSERT_NE(readElsewhere, 0);
        c.failure.matching = "xt=user/-/state/com.google/read&n=";
        m_service->injectFailure("/reader/api/0/stream/items/ids", c.failure);
        pass();
        m_service->clearFailures();
        ASSERT_EQ(single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                         { postIDOf(readElsewhere) }),
                  QStringLiteral("1"));

        m_clock.advance(700);
        pass();
        EXPECT_EQ(single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                         { postIDOf(readElsewhere) }),
                  QStringLiteral("0"));
    }
}

// A read the window counted whose write is still on its way when the counts
// are asked for: the service's counts, unchanged, do not hold it yet, so the
// badge keeps its drop; once the service has it, its counts do.
TEST_F(SyncEngineTest, aReadOnItsWayKeepsItsBadgeDropThroughUnchangedCounts)
{
    runFullCycle();
    const auto pass
        = [this] { onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); }); };
    pass();
    const qint64 before = m_sidebar->getBadge(SyncContext::ReadingList);
    ASSERT_GT(before, 1);
    // Any stored item the store holds unread (the account's items come in no
    // fixed order, and some are read at the service).
    QList<qint64> unread;
    for (const qint64 id : storedItems(std::numeric_limits<qsizetype>::max())) {
        if (single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { postID(id) })
            == QLatin1String("1")) {
            unread.append(id);
            break;
        }
    }
    ASSERT_EQ(unread.size(), 1);

    // The write waits for its token; the window counts the read meanwhile.
    std::atomic<bool> tokenReleased { false };
    m_service->clearRequests();
    m_service->injectFailure("/reader/api/0/token",
                             { .times = 1, .heldUntil = [&] { return tokenReleased.load(); } });
    ArticleStateActions actions(
        std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector));
    const ArticlePtr article = Article::create();
    article->setPostID(postID(unread[0]));
    article->setFeedID(postID(unread[0]));
    actions.markItemAsRead(article);
    ASSERT_TRUE(spinUntil([&] {
        return WritesOnTheirWay::count() == 1
            && m_service->requests("/reader/api/0/token").size() == 1;
    }));
    m_sidebar->setBadgeFromMain(SyncContext::ReadingList, before - 1);

    pass();
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), before - 1);

    tokenReleased = true;
    actions.waitUntilIdle();
    ASSERT_EQ(WritesOnTheirWay::count(), 0);
    pass();
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), before - 1);
}

// Badges that something other than the window's reads moved after the
// counts were applied (a row's badge set from counts read before): the next
// pass's counts, unchanged at the service, set them back, and a full cycle
// after it leaves them so.
TEST_F(SyncEngineTest, unchangedCountsSetBackBadgesMovedSinceTheyWereApplied)
{
    runFullCycle();
    const auto pass
        = [this] { onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); }); };
    pass();
    const qint64 readingList = m_sidebar->getBadge(SyncContext::ReadingList);
    ASSERT_GT(readingList, 1);
    QString feed;
    qint64 feedBadge = 0;
    for (const SidebarNodePtr &node : m_sidebar->getAllChildbarNodes()) {
        if (node->nodeKey().startsWith(QLatin1String("feed/")) && node->hasBadge()) {
            feed = node->nodeKey();
            feedBadge = node->badgeValue();
            break;
        }
    }
    ASSERT_FALSE(feed.isEmpty());

    m_engine->context().setBadge(SyncContext::ReadingList, readingList + 23);
    m_engine->context().setBadge(SyncContext::AllUnread, readingList + 23);
    m_engine->context().setBadge(feed, feedBadge + 1);
    pass();
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), readingList);
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::AllUnread), readingList);
    EXPECT_EQ(m_sidebar->getBadge(feed), feedBadge);

    runFullCycle();
    EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), readingList);
    EXPECT_EQ(m_sidebar->getBadge(feed), feedBadge);
}

// A folder removed at the service keeps its row until the next resync; a
// mark-all of it there marks nothing, while the window marks the feeds the
// row shows. The counts stay as they were, and the next pass reconciles all
// the same: the items are unread again, as the service has them.
TEST_F(SyncEngineTest, aMarkAllTheServiceAppliedToNothingIsReconciledThoughTheCountsStayTheSame)
{
    runFullCycle();
    const auto pass
        = [this] { onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); }); };
    QString stream;
    QSet<QString> feeds;
    QList<qint64> unread;
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        for (const QString &label : account.labels()) {
            if (!account.isFolder(label) || !unread.isEmpty())
                continue;
            stream = account.labelStream(label);
            for (const SampleItem &item : account.items()) {
                const SampleFeed *feed = account.feed(item.streamId);
                if (feed && feed->folders.contains(label))
                    feeds.insert(feed->streamId);
                if (feed && feed->folders.contains(label)
                    && single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                              { postID(item.id) })
                        == QLatin1String("1"))
                    unread.append(item.id);
            }
            account.disableLabel(label);
        }
        account.invalidateListings();
    });
    ASSERT_FALSE(unread.isEmpty());
    // The rows the window showed before the folder was removed.
    m_sidebar->addChild(QStringLiteral("3"), stream, QStringLiteral("Folder"), {});
    for (const QString &feed : std::as_const(feeds))
        m_sidebar->addChild(stream, feed, feed, {});
    m_clock.advance(700);
    pass();

    ASSERT_TRUE(
        MarkAllAsRead(std::shared_ptr<GoogleConnector>(std::shared_ptr<void>(), &m_connector),
                      m_sidebar.get())
            .markAllArticlesRead(stream));
    ASSERT_EQ(single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"),
                     { postID(unread.first()) }),
              QStringLiteral("0"));
    m_clock.advance(700);
    pass();
    for (const qint64 id : unread)
        EXPECT_EQ(
            single(QStringLiteral("SELECT unread FROM articles WHERE postID = ?"), { postID(id) }),
            QStringLiteral("1"));
}

TEST_F(SyncEngineTest, aRefreshDuringTheFullCycleOrWithoutAStampLoadsNothing)
{
    m_engine->state().isCachingAllInBackground = true;
    onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    EXPECT_TRUE(m_service->requests("/reader/api/0/unread-count").isEmpty());
    m_engine->state().isCachingAllInBackground = false;

    onWorker([this] { m_engine->refresh().cacheForNewArticlesInBackground(); });
    EXPECT_TRUE(m_service->requests("/reader/api/0/stream/items/ids").isEmpty());
    EXPECT_EQ(m_engine->state().cachingState(), QString());
}

// A cycle's items stamp may come well after its friends' list went out: at
// the stamped list's own step, with the steps between taking 20 s. A friend
// shares an item after the friends' list, at any step up to the stamped
// list's (a share made in the cycle's own time): the refresh after the cycle
// stores it, asking from the friends' own stamp, and uses the friends' list
// it read ahead.
struct ShareCase
{
    bool ahead;
    // Seconds after the friends' list went out.
    qint64 sharedAfter;
};

std::string shareCaseName(const ShareCase &c)
{
    return std::string(c.ahead ? "readingAhead" : "oneAtATime") + "SharedAfter"
        + std::to_string(c.sharedAfter) + "s";
}

void PrintTo(const ShareCase &c, std::ostream *os)
{
    *os << shareCaseName(c);
}

class FriendsShareTest : public SyncEngineTest, public testing::WithParamInterface<ShareCase>
{
};

TEST_P(FriendsShareTest, aShareMadeWhileACycleRanAfterItsFriendsListIsStoredByTheRefresh)
{
    constexpr qint64 StepsSeconds = 20;
    const QByteArray friendsList = "?s=user/-/state/com.google/broadcast-friends&";
    const ShareCase &c = GetParam();
    m_engine->context().readAhead.setEnabled(c.ahead);
    runFullCycle();
    const qint64 friendsListSent
        = InfoStamps::read(InfoStamps::LastFriendsShareRefresh).toLongLong();
    ASSERT_EQ(friendsListSent, NowSeconds);
    InfoStamps::write(InfoStamps::LastArticlesIDRefresh, friendsListSent + StepsSeconds);
    const qint64 shared = shareAnItem((friendsListSent + c.sharedAfter) * 1000000);
    ASSERT_EQ(count(QStringLiteral("SELECT broadcastFriends FROM articles WHERE postID = ?"),
                    { postIDOf(shared) }),
              0);

    m_clock.set(friendsListSent + StepsSeconds + 700);
    m_service->clearRequests();
    onWorker([this] { m_engine->refresh().updateUnreadCountAuthed(); });
    EXPECT_EQ(count(QStringLiteral("SELECT broadcastFriends FROM articles WHERE postID = ?"),
                    { postIDOf(shared) }),
              1);
    QList<QByteArray> asked;
    for (const QByteArray &target : requestTargets("/reader/api/0/stream/items/ids")) {
        if (target.contains(friendsList))
            asked.append(target);
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("&ot=" + QByteArray::number(friendsListSent) + "&"))
        << asked[0].toStdString();
}

QList<ShareCase> shareCases()
{
    QList<ShareCase> cases;
    for (const bool ahead : { false, true }) {
        for (const qint64 sharedAfter : { 0, 5, 10, 12, 13, 15, 20 })
            cases.append({ ahead, sharedAfter });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, FriendsShareTest, testing::ValuesIn(shareCases()),
                         [](const testing::TestParamInfo<ShareCase> &info) {
                             return shareCaseName(info.param);
                         });

} // namespace
} // namespace tavik::test
