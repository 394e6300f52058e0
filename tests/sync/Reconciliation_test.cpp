#include "data/records/Article.h"
#include "sync/AddedFeeds.h"
#include "sync/ItemIds.h"
#include "sync/Reconciliation.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

QString unknownPostID(int n)
{
    return ItemIds::postIDFromGenericID(QString::number(0x0A00000000000000LL + n));
}

TEST_F(SyncEngineTest, staleFreshArticlesEndReadAndAgeingStopsAtTheCutOff)
{
    runFullCycle();
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    m_clock.advance(Reconciliation::ThrottleSeconds);
    const qint64 cutOff = m_clock.unixSeconds() - Reconciliation::ThirtyDays;
    // 250 fresh articles of the last 30 days that the service lists in
    // neither list; their commits come in three batches.
    for (int n = 0; n < 250; ++n)
        db.executeUpdate(QStringLiteral("INSERT INTO articles (unread, fresh, feed, postID, "
                                        "published) VALUES (1, 1, 'f', ?, ?)"),
                         { unknownPostID(n), cutOff + 86400 });
    // Two articles the service lists as unread, one second either side of
    // the cut-off's edge.
    const QStringList unreadAtService
        = single(QStringLiteral(
                     "SELECT group_concat(postID, '|') FROM (SELECT postID FROM articles WHERE "
                     "unread = 1 AND recommendation = 0 AND postID NOT IN (SELECT postID FROM "
                     "articles WHERE feed = 'f') LIMIT 2)"))
              .split(QLatin1Char('|'));
    ASSERT_EQ(unreadAtService.size(), 2);
    const QString beforeCutOff = unreadAtService[0];
    const QString atCutOff = unreadAtService[1];
    db.executeUpdate(
        QStringLiteral("UPDATE articles SET fresh = 1, published = ? WHERE postID = ?"),
        { cutOff - 1, beforeCutOff });
    db.executeUpdate(
        QStringLiteral("UPDATE articles SET fresh = 1, published = ? WHERE postID = ?"),
        { cutOff, atCutOff });

    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });

    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles WHERE feed = 'f' AND (fresh "
                                   "!= 0 OR unread != 0)")),
              0);
    const auto flags = [](const QString &postID) {
        return single(QStringLiteral("SELECT unread || fresh FROM articles WHERE postID = ?"),
                      { postID });
    };
    EXPECT_EQ(flags(beforeCutOff), QStringLiteral("00"));
    EXPECT_EQ(flags(atCutOff), QStringLiteral("11"));
}

TEST_F(SyncEngineTest, theStateChangePassDropsReadArticlesFromAnUnreadOnlyList)
{
    const auto article = [](bool unread) {
        const ArticlePtr made = Article::create();
        made->setUnread(unread);
        return made;
    };
    const ArticlePtr unread = article(true);
    const ArticlePtr read = article(false);
    const ArticlePtr selectedRead = article(false);
    struct Case
    {
        const char *name;
        QString feed;
        bool onlyUnread;
        QList<ArticlePtr> after;
        int scrolled;
    };
    const Case cases[] = {
        { "all unread shown", SyncContext::AllUnread, false, { unread, selectedRead }, 1 },
        { "showing unread only", QStringLiteral("feed/x"), true, { unread, selectedRead }, 1 },
        { "everything shown", QStringLiteral("feed/x"), false, { unread, read, selectedRead }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_list.articles = { unread, read, selectedRead };
        m_list.selection = selectedRead;
        m_list.scrolled = 0;
        m_engine->state().setCurrentFeed(c.feed);
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("showonlyunread"),
                                                     c.onlyUnread);
        // The pass runs only 120 s after the last reconciliation started.
        m_engine->state().lastUpdateUnreadChangesFromGoogle = 0;
        onWorker([this] { m_engine->stateChanges().cacheStateChangesInBackground(); });
        EXPECT_EQ(m_list.articles, c.after);
        EXPECT_EQ(m_list.scrolled, c.scrolled);
    }
    UserDefaults::standardUserDefaults().removeObject(QStringLiteral("showonlyunread"));
}

TEST_F(SyncEngineTest, friendsSharedItemsKeepTheirOwnDatesAndAreNoRecommendations)
{
    QList<qint64> shared;
    m_service->withState([&](ReaderServiceState &state) {
        for (const SampleItem &item : state.account->items()) {
            if (!item.shares.isEmpty())
                shared.append(item.id);
        }
    });
    ASSERT_FALSE(shared.isEmpty());
    // An id row with another time must not date the shared item.
    const QString first = QString::number(shared.first());
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT INTO articleIDs (genericID,atomicID,timestamp,fetched) VALUES "
                       "(?,?,?,2)"),
        { first.toLongLong(), ItemIds::atomicIDFromGenericID(first), qint64(12345) * 1000000 });

    onWorker([this] {
        m_engine->itemIds().loadFriendsSharedArticlesFromGoogleSince(QStringLiteral("0"),
                                                                     QStringLiteral("500"));
    });
    for (const qint64 id : shared) {
        const QString postID = ItemIds::postIDFromGenericID(QString::number(id));
        SCOPED_TRACE(postID.toStdString());
        EXPECT_EQ(single(QStringLiteral("SELECT recommendation FROM articles WHERE postID = ?"),
                         { postID }),
                  QStringLiteral("0"));
    }
    const QString firstPost = ItemIds::postIDFromGenericID(first);
    EXPECT_NE(
        single(QStringLiteral("SELECT published FROM articles WHERE postID = ?"), { firstPost }),
        QStringLiteral("12345"));
    EXPECT_FALSE(
        single(QStringLiteral("SELECT published FROM articles WHERE postID = ?"), { firstPost })
            .isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT fetched FROM articleIDs WHERE genericID = ?"),
                    { first.toLongLong() }),
              1);
}

// Recommendations a list named whose items never came (the load failed or
// was stopped) are not loaded once a later list no longer names them: the
// recommendations are the later list's, as when they had come.
TEST_F(SyncEngineTest, recommendationsALaterListNoLongerNamesAreNotLoaded)
{
    const auto listRecommendations = [this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QString::number(m_clock.unixSeconds() - Reconciliation::ThirtyDays),
            Reconciliation::RecommendationsQuery, Reconciliation::RecommendationsNumber, false,
            ItemIds::RecommendationPass);
    };
    onWorker(listRecommendations);
    const int listed = count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched = 3"));
    ASSERT_GT(listed, 1);
    // Liked by fewer people now, so no longer recommended.
    const qint64 dropped = ItemIds::genericIDFromAtomicID(
                               single(QStringLiteral("SELECT atomicID FROM articleIDs WHERE "
                                                     "fetched = 3 LIMIT 1")))
                               .toLongLong();
    m_service->withState(
        [&](ReaderServiceState &state) { state.account->item(dropped)->likers.clear(); });

    onWorker([&] {
        listRecommendations();
        m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::RecommendationPass);
    });
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM memdb.recommarticles WHERE postID = ?"),
                    { postID(dropped) }),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM memdb.recommarticles")), listed - 1);
    EXPECT_EQ(waiting(), 0);
}

// A recommended item whose feed a listing names while the recommendations'
// request is on its way (the window's first listing of a feed just
// subscribed to) is stored as an article too: the recommendations' reply
// leaves its id row waiting for the article.
TEST_F(SyncEngineTest, aRecommendationLandingAfterItsFeedWasListedLeavesTheArticleToLoad)
{
    onWorker([this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QString::number(m_clock.unixSeconds() - Reconciliation::ThirtyDays),
            Reconciliation::RecommendationsQuery, Reconciliation::RecommendationsNumber, false,
            ItemIds::RecommendationPass);
    });
    qint64 recommended = 0;
    QString feed;
    m_service->withState([&](ReaderServiceState &state) {
        for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
                 QStringLiteral("SELECT genericID FROM articleIDs WHERE fetched = 3"))) {
            const SampleItem *item = state.account->item(row.stringForColumnIndex(0).toLongLong());
            if (item && state.account->isSubscribed(item->streamId)) {
                recommended = item->id;
                feed = item->streamId;
                break;
            }
        }
    });
    ASSERT_FALSE(feed.isEmpty());

    const QByteArray path = "/reader/api/0/stream/items/contents";
    const QByteArray asked = "i=" + QByteArray::number(recommended) + '&';
    std::atomic<bool> released { false };
    InjectedFailure held;
    held.times = 1;
    held.matching = asked;
    held.heldUntil = [&released] { return released.load(); };
    m_service->injectFailure(path, held);
    std::atomic<bool> done { false };
    std::thread recommendations([&] {
        m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::RecommendationPass);
        done = true;
    });
    EXPECT_TRUE(spinUntil(
        [&] {
            for (const TestHttpRequest &request : m_service->requests(path)) {
                if (request.body.contains(asked))
                    return true;
            }
            return false;
        },
        30000));
    onWorker([&] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), AddedFeeds::fragment(feed), QStringLiteral("100"), false,
            ItemIds::IncrementalPass);
    });
    released = true;
    spinUntil([&] { return done.load(); }, 60000);
    recommendations.join();
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM memdb.recommarticles WHERE postID = ?"),
                    { postID(recommended) }),
              1);

    onWorker(
        [this] { m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::IncrementalPass); });
    EXPECT_EQ(stored({ recommended }), 1);
    EXPECT_EQ(waiting(), 0);
}

TEST_F(SyncEngineTest, pausingTheFeedQueueHoldsItsWorkUntilResumed)
{
    ProgressStatus &progress = m_engine->progress();
    OperationQueue &queue = m_engine->queue();
    m_engine->state().isCurrentlyLoading = true;

    progress.hudStopResFeeds();
    EXPECT_TRUE(queue.isSuspended());
    EXPECT_TRUE(m_engine->state().feedCacheIsSuspended.load());
    EXPECT_FALSE(m_engine->state().isCurrentlyLoading.load());
    EXPECT_EQ(m_status.last.hudStopFeedsImage, QStringLiteral("LoadResume.tif"));
    EXPECT_EQ(m_status.last.hudFeedsProgress, 0);
    std::atomic<bool> ran { false };
    queue.addOperation([&ran](const Operation &) { ran = true; });
    EXPECT_EQ(queue.operationCount(), 1);

    progress.hudStopResFeeds();
    EXPECT_FALSE(queue.isSuspended());
    EXPECT_FALSE(m_engine->state().feedCacheIsSuspended.load());
    EXPECT_TRUE(m_engine->state().isCurrentlyLoading.load());
    EXPECT_EQ(m_status.last.hudStopFeedsImage, QStringLiteral("LoadStop.tif"));
    EXPECT_EQ(m_status.last.hudFeedsProgress, 1);
    EXPECT_TRUE(spinUntil([&ran] { return ran.load(); }));

    // The image queue pauses alone: the loading state is the feeds'.
    progress.hudStopResImgs();
    EXPECT_TRUE(m_engine->imgqueue().isSuspended());
    EXPECT_TRUE(m_engine->state().imgCacheIsSuspended.load());
    EXPECT_TRUE(m_engine->state().isCurrentlyLoading.load());
    EXPECT_EQ(m_status.last.hudStopImgsImage, QStringLiteral("LoadResume.tif"));
    progress.hudStopResImgs();
    EXPECT_FALSE(m_engine->imgqueue().isSuspended());
}

TEST_F(SyncEngineTest, theFeedQueueTakesItsWidthFromThePreferenceAndFollowsIt)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(QStringLiteral("concurrentupdates"), 4);
    EXPECT_EQ(m_engine->queue().maxConcurrentOperationCount(), 4);
    defaults.setInteger(QStringLiteral("concurrentupdates"), 2);
    EXPECT_EQ(m_engine->queue().maxConcurrentOperationCount(), 2);
    defaults.setInteger(QStringLiteral("concurrentupdates"), 0);
    // Nothing usable: the queue keeps the width it has.
    EXPECT_EQ(m_engine->queue().maxConcurrentOperationCount(), 2);
    defaults.removeObject(QStringLiteral("concurrentupdates"));
    // The registered default again.
    EXPECT_EQ(m_engine->queue().maxConcurrentOperationCount(), 3);
}

} // namespace
} // namespace tavik::test
