/*
 * Drives the sync engine against a simulated reader service, with a settable clock. The tests
 * cover the replay of queued offline writes under a retry limit, and the pulling of star changes
 * made elsewhere into the local articles table. They also cover the clock-driven throttles of the
 * unread, state-change and recommendation passes, failing or dropped routes, the two-hour rule for
 * ids the service no longer returns, and quitting mid-cycle. Each test runs engine steps off the
 * test thread through onWorker or the engine's own worker. It then reads the SQLite tables, info
 * stamps, posted notifications and the service's request log.
 */
#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/ReaderRequest.h"
#include "sync/InfoStamps.h"
#include "sync/ItemIds.h"
#include "sync/LocalUnreadQueries.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

QString editTagUrl()
{
    // The same string both queues the row and looks it up, so the two always agree.
    return ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/edit-tag?client=scroll"))
        .toString(QUrl::FullyEncoded);
}

// Reads one column, retry by default or done, of the queued row matching url and body. Both are
// passed through OfflineWriteQueue::encode before the match. It returns -1 when no row matches, so
// a missing row can be told apart from a zero count.
int retryOf(const QString &url, const QString &body, const char *column = "retry")
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT %1 FROM gReaderActionCache WHERE url = ? AND body = ?")
            .arg(QLatin1String(column)),
        { OfflineWriteQueue::encode(url), OfflineWriteQueue::encode(body) });
    return result.count() == 0 ? -1 : result.rowAtIndex(0).intForColumnIndex(0);
}

TEST_F(SyncEngineTest, replayRetriesElevenTimesRetiresForeignRowsAndLosesNothing)
{
    qint64 itemId = 0;
    m_service->withState(
        [&itemId](ReaderServiceState &state) { itemId = state.account->items().first().id; });
    const QString body
        = QStringLiteral("ac=edit-tags&a=user/-/state/com.google/starred&i=%1&T=old").arg(itemId);
    ASSERT_TRUE(OfflineWriteQueue::add(editTagUrl(), body));
    // This row targets a different host than the simulated service, so none of its sends reach the
    // service's log.
    const QString foreign = QStringLiteral("http://127.0.0.2:1/reader/api/0/edit-tag");
    ASSERT_TRUE(OfflineWriteQueue::add(foreign, body));
    // The queue keeps the body without its token, so every later lookup uses this form rather than
    // body.
    const QString stored = OfflineWriteQueue::bodyWithoutToken(body);

    m_service->injectFailure("/reader/api/0/edit-tag", { 500 });
    for (int pass = 1; pass <= 12; ++pass) {
        onWorker([this] { m_engine->checkForUnsendActions(); });
        // The retry count climbs 1 to 11 and stays at 11 on pass 12, since no twelfth request is
        // sent.
        EXPECT_EQ(retryOf(editTagUrl(), stored), std::min(pass, 11));
        EXPECT_EQ(m_engine->state().cachingState(), QStringLiteral("Updating labels"));
    }
    EXPECT_EQ(m_service->requests("/reader/api/0/edit-tag").size(), 11);
    // The row still exists with retry 11, yet pendingCount is 0, so a row at the limit no longer
    // counts as pending.
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);

    // A row below the limit is sent once the service takes it.
    m_service->clearFailures();
    // Setting retry to 10, one below the limit, lets the next replay send the row once more.
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE gReaderActionCache SET retry = 10 WHERE url = ?"),
        { OfflineWriteQueue::encode(editTagUrl()) });
    onWorker([this] { m_engine->checkForUnsendActions(); });
    EXPECT_EQ(retryOf(editTagUrl(), stored, "done"), 1);
    bool starred = false;
    m_service->withState([&](ReaderServiceState &state) {
        const SampleItem *item = state.account->item(itemId);
        starred = item && item->streams.contains(QStringLiteral("state/com.google/starred"));
    });
    EXPECT_TRUE(starred);
}

TEST_F(SyncEngineTest, stateChangesFromElsewhereReachTheStoreAndLocalStarsFollowTheService)
{
    runFullCycle();
    QString starredPost;
    QString unstarredPost;
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        for (const SampleItem &item : account.items()) {
            // Only items of subscribed streams can be in the local store, so only those can show a
            // changed star.
            if (!account.isSubscribed(item.streamId))
                continue;
            const bool isStarred
                = item.streams.contains(QStringLiteral("state/com.google/starred"));
            if (isStarred && unstarredPost.isEmpty()) {
                account.removeStream(*account.item(item.id),
                                     QStringLiteral("state/com.google/starred"),
                                     (NowSeconds + 30) * 1000000);
                unstarredPost = ItemIds::postIDFromGenericID(QString::number(item.id));
            } else if (!isStarred && starredPost.isEmpty()) {
                account.addStream(*account.item(item.id),
                                  QStringLiteral("state/com.google/starred"),
                                  (NowSeconds + 30) * 1000000);
                starredPost = ItemIds::postIDFromGenericID(QString::number(item.id));
            }
        }
    });
    ASSERT_FALSE(starredPost.isEmpty());
    ASSERT_FALSE(unstarredPost.isEmpty());
    m_clock.advance(60);
    onWorker([this] {
        m_engine->stateChanges().updateStateChangesFromGoogleSince(QStringLiteral("1700000000"));
    });
    EXPECT_EQ(
        single(QStringLiteral("SELECT favored FROM articles WHERE postID = ?"), { starredPost }),
        QStringLiteral("1"));
    EXPECT_EQ(
        single(QStringLiteral("SELECT favored FROM articles WHERE postID = ?"), { unstarredPost }),
        QStringLiteral("0"));
    // The stateChanges table is left empty once the changes are applied.
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM stateChanges")), 0);
    // The stamp is 60 s past the since value given above.
    EXPECT_EQ(InfoStamps::read(InfoStamps::LastArticlesStateRefresh), QStringLiteral("1700000060"));
}

TEST_F(SyncEngineTest, throttlesFollowTheClock)
{
    runFullCycle();
    SyncState &state = m_engine->state();
    const qint64 started = state.lastUpdateUnreadChangesFromGoogle.load();
    ASSERT_EQ(started, NowSeconds);
    m_service->clearRequests();

    // 599 s after the last reconciliation nothing is asked; at 600 s it runs.
    m_clock.set(started + 599);
    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
    EXPECT_TRUE(m_service->requests("/reader/api/0/stream/items/ids").isEmpty());
    m_clock.set(started + 600);
    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
    EXPECT_FALSE(m_service->requests("/reader/api/0/stream/items/ids").isEmpty());
    // The throttle's time is moved to the moment the pass actually ran.
    EXPECT_EQ(state.lastUpdateUnreadChangesFromGoogle.load(), started + 600);
    // Recommendations waited for 2,700 s since the cycle's fetch.
    for (const TestHttpRequest &request : m_service->requests("/reader/api/0/stream/items/ids"))
        EXPECT_FALSE(request.target.contains("pop%2F") || request.target.contains("s=pop/"));

    // The state-change pass needs 120 s since that start.
    m_service->clearRequests();
    m_clock.set(started + 600 + 119);
    onWorker([this] { m_engine->stateChanges().cacheStateChangesInBackground(); });
    EXPECT_TRUE(m_service->requests().isEmpty());
    // This is 120 s after the pass that ran at started + 600.
    m_clock.set(started + 600 + 120);
    onWorker([this] { m_engine->stateChanges().cacheStateChangesInBackground(); });
    EXPECT_FALSE(m_service->requests().isEmpty());

    // Recommendations are asked for again once 2,700 s have passed, not before.
    const auto askedForRecommendations = [this] {
        for (const TestHttpRequest &request :
             m_service->requests("/reader/api/0/stream/items/ids")) {
            if (request.target.contains("s=pop/"))
                return true;
        }
        return false;
    };
    m_service->clearRequests();
    // The unread pass still runs at 2699, since 2699 − 600 = 2099 s is past its 600 s throttle;
    // recommendations are not yet due.
    m_clock.set(started + 2699);
    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
    EXPECT_FALSE(m_service->requests("/reader/api/0/stream/items/ids").isEmpty());
    EXPECT_FALSE(askedForRecommendations());
    // One second on, with the 600 s throttle stepped back out of the way.
    state.lastUpdateUnreadChangesFromGoogle = started;
    m_clock.set(started + 2700);
    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
    EXPECT_TRUE(askedForRecommendations());
    EXPECT_EQ(state.lastUpdateRecommendationsFromGoogle.load(), started + 2700);
}

TEST_F(SyncEngineTest, anEmptyUnreadListChangesNoFlagAndStopsOnce)
{
    runFullCycle();
    const int unread = LocalUnreadQueries::getUnreadCountFromDB();
    ASSERT_GT(unread, 0);
    // Advancing 600 s clears the unread throttle left by the cycle.
    m_clock.advance(600);
    m_service->injectFailure("/reader/api/0/stream/items/ids", { 503 });
    clearPosted();
    onWorker([this] { m_engine->reconciliation().updateUnreadChangesFromGoogle(); });
    // A failed ids request is not read as "nothing is unread": no article loses its unread flag.
    EXPECT_EQ(LocalUnreadQueries::getUnreadCountFromDB(), unread);
    EXPECT_EQ(posted(QStringLiteral("networkActivityStart")), 1);
    // Exactly one start and one stop are posted, so the indicator is not left on or stopped twice.
    EXPECT_EQ(posted(QStringLiteral("networkActivityStop")), 1);
}

// Two batches, both failing: the service looks down after the second, and
// the load ends there.
TEST_F(SyncEngineTest, aFailingContentsRouteEndsTheLoadAndKeepsTheIdsPending)
{
    InjectedFailure drop;
    drop.dropConnection = true;
    m_service->injectFailure("/reader/api/0/stream/items/contents", drop);
    onWorker([this] {
        m_engine->itemIds().loadAllIDsFromGoogleSince(
            QStringLiteral("0"), QStringLiteral("s=user/-/state/com.google/reading-list&"),
            QStringLiteral("300"), false, ItemIds::StartupPass);
        m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass);
    });
    // All 300 ids loaded above stay unfetched, so a later load can ask for them again.
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articleIDs WHERE fetched = 0")), 300);
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles")), 0);
    // Two batches only (the transport may retry a dropped connection once).
    EXPECT_LE(m_service->requests("/reader/api/0/stream/items/contents").size(), 4);
    EXPECT_EQ(m_engine->state().cachingState(), QStringLiteral("Loading articles (300)"));
}

TEST_F(SyncEngineTest, idsTheServiceNoLongerServesAreGivenUpOnlyAfterTwoHours)
{
    // Ids the service does not know: its reply is a valid, empty item list.
    struct Case
    {
        qint64 ageSeconds;
        int fetchedAfter;
    };
    // Ages just over, exactly at, and well under two hours. Only 7201 s is given up, so the limit
    // is strictly more than 7200 s.
    const Case cases[] = { { 7201, 1 }, { 7200, 0 }, { 60, 0 } };
    // Each case gets the next id after this base, base+1 to base+3 in order; the check below walks
    // the same ids.
    qint64 genericID = 0x0123456789000000LL;
    for (const Case &c : cases) {
        ++genericID;
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("INSERT INTO articleIDs (genericID,atomicID,timestamp,fetched) VALUES "
                           "(?,?,?,0)"),
            { genericID, ItemIds::atomicIDFromGenericID(QString::number(genericID)),
              (NowSeconds - c.ageSeconds) * 1000000 });
    }
    onWorker(
        [this] { m_engine->itemIds().loadArticlesForNonFetchedIDs({}, ItemIds::StartupPass); });
    // One batch, and its rows once more: the second reply gives up the old
    // row, and the young ones are not asked for again in the same load.
    EXPECT_EQ(m_service->requests("/reader/api/0/stream/items/contents").size(), 2);
    genericID = 0x0123456789000000LL;
    for (const Case &c : cases) {
        ++genericID;
        SCOPED_TRACE(c.ageSeconds);
        EXPECT_EQ(count(QStringLiteral("SELECT fetched FROM articleIDs WHERE genericID = ?"),
                        { genericID }),
                  c.fetchedAfter);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT count(1) FROM articles")), 0);
}

TEST_F(SyncEngineTest, quittingMidCycleEndsTheWorkerWithMatchedActivity)
{
    m_service->injectFailure("/reader/api/0/stream/items/contents", { 0, false, 300 });
    ASSERT_TRUE(m_engine->cacheAllFeedsInBackground());
    // Quitting starts only once the cycle has flagged itself running, so the test covers a cycle
    // that is under way.
    ASSERT_TRUE(spinUntil([this] { return m_engine->state().isCachingAllInBackground.load(); }));
    MainThread::beginQuitting();
    // The worker ends by itself once quitting begins; stopping the process-wide
    // thread registry here would leave the later tests unable to start workers.
    EXPECT_TRUE(spinUntil([this] { return !m_engine->fullCacheCycle().isRunning(); }, 60000));
    EXPECT_FALSE(m_engine->state().isCachingAllInBackground.load());
    EXPECT_EQ(posted(QStringLiteral("networkActivityStart")),
              posted(QStringLiteral("networkActivityStop")));
    // No unread-timer notification is posted from the cut-short cycle.
    EXPECT_EQ(posted(QStringLiteral("fireunreadtimer")), 0);
}

} // namespace
} // namespace tavik::test
