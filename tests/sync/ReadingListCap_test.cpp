#include "sync/UnreadBadgeRules.h"
#include "tests/sync/SyncEngineFixture.h"

namespace tavik::test {
namespace {

// An account with more unread items than the reading list's cap, so that
// All Items, All Unread and the window title show the store's count.
class ReadingListCapTest : public SyncEngineTest
{
protected:
    std::unique_ptr<ReaderAccount> makeAccount() override
    {
        return SampleAccountGenerator::largeAccount(60, 60, NowSeconds * 1000000);
    }

    // Feeds subscribed to at the service, each with `items` recent items
    // that no listing since the last stamp names: only the resync's request
    // for an added feed's first ids brings them.
    void subscribeAtTheService(int feeds, int items)
    {
        m_service->withState([&](ReaderServiceState &state) {
            ReaderAccount &account = *state.account;
            for (int n = 0; n < feeds; ++n) {
                SampleFeed feed;
                feed.htmlUrl = QStringLiteral("http://capped%1.example.org/").arg(n);
                feed.streamId = QStringLiteral("feed/") + feed.htmlUrl + QStringLiteral("atom.xml");
                feed.title = QStringLiteral("Capped %1").arg(n);
                feed.sortId = ReaderAccount::sortIdFor(feed.streamId);
                account.feeds().append(feed);
                SampleAccountGenerator::addItemsForNewFeed(
                    account, feed, items, (m_clock.unixSeconds() - 86400) * 1000000);
            }
        });
    }

    // Of the feeds whose stream id begins with `prefix`.
    static int storeUnread(const QString &prefix = QStringLiteral(""))
    {
        return count(QStringLiteral("SELECT count(1) FROM articles WHERE unread = 1 AND "
                                    "substr(sourceID, 1, length(?1)) = ?1"),
                     { prefix });
    }
};

TEST_F(ReadingListCapTest, theReadingListShowsTheStoresCountOnceTheItemsOfFeedsAddedAreIn)
{
    struct Case
    {
        const char *name;
        int feeds;
        int itemsPerFeed;
    };
    const Case cases[] = {
        { "one feed added", 1, 20 },
        { "many feeds added", 12, 8 },
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!first)
            startOver();
        first = false;
        runFullCycle();
        ASSERT_GE(storeUnread(), UnreadBadgeRules::DatabaseThreshold);
        m_clock.advance(700);
        subscribeAtTheService(c.feeds, c.itemsPerFeed);

        // The pass that stores the added feeds' items, then passes whose
        // counts are the same.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            runRefresh();
            ASSERT_GT(storeUnread(QStringLiteral("feed/http://capped")), 0);
            const int stored = storeUnread();
            EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), stored);
            EXPECT_EQ(m_sidebar->getBadge(SyncContext::AllUnread), stored);
            ASSERT_FALSE(m_shell.shownCounts.isEmpty());
            EXPECT_EQ(m_shell.shownCounts.last(), stored);
            m_clock.advance(120);
        }
    }
}

// The window's unsubscribe at the cap: the feed's starred items stay in the
// store, unread ones too, and the service's capped count less the feed's
// unread is no count.
TEST_F(ReadingListCapTest, theReadingListShowsTheStoresCountAfterAnUnsubscribeAtTheCap)
{
    struct Case
    {
        const char *name;
        int starred; // of the feed's unread items
    };
    const Case cases[] = {
        { "every item of the feed goes", 0 },
        { "a starred unread item stays", 1 },
        { "three starred unread items stay", 3 },
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!first)
            startOver();
        first = false;
        runFullCycle();
        m_clock.advance(120);
        runRefresh();
        ASSERT_GE(m_engine->state().numberOfUnread.load(), UnreadBadgeRules::DatabaseThreshold);
        const QString feed = single(QStringLiteral("SELECT sourceID FROM articles WHERE "
                                                   "unread = 1 ORDER BY sourceID LIMIT 1"));
        ASSERT_FALSE(feed.isEmpty());
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("UPDATE articles SET favored = 1 WHERE postID IN (SELECT postID FROM "
                           "articles WHERE sourceID = ? AND unread = 1 ORDER BY postID LIMIT ?)"),
            { feed, c.starred });
        const int unread = storeUnread(feed);
        ASSERT_GT(unread, c.starred);

        // As the window's unsubscribe does it.
        FolderTagEntries::unsubscribedFromFeedAtGoogle(feed);
        m_engine->context().readingListChangedOnMain(-unread);

        const int stored = storeUnread();
        ASSERT_GE(stored, UnreadBadgeRules::DatabaseThreshold);
        EXPECT_EQ(m_sidebar->getBadge(SyncContext::ReadingList), stored);
        EXPECT_EQ(m_sidebar->getBadge(SyncContext::AllUnread), stored);
        ASSERT_FALSE(m_shell.shownCounts.isEmpty());
        EXPECT_EQ(m_shell.shownCounts.last(), stored);
        // The status item and the next pass's retake go by it.
        EXPECT_GE(m_engine->state().numberOfUnread.load(), UnreadBadgeRules::DatabaseThreshold);
    }
}

} // namespace
} // namespace tavik::test
