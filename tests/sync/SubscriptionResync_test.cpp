#include "data/archives/OfflineWriteQueue.h"
#include "data/records/LocalStateChanges.h"
#include "sync/ReadAhead.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/SubscriptionResync.h"
#include "tests/sync/SidebarSyncFixture.h"

#include <thread>

namespace tavik::test {
namespace {

const QString Chess = QStringLiteral("feed/http://chess.example.com/problems.rss");
const QString Skillet = QStringLiteral("feed/http://skillet.example.com/feed/");
const QString NewFeed = QStringLiteral("feed/http://new.example.com/a b?x=1");

class SubscriptionResyncTest : public SidebarSyncTest
{
protected:
    void SetUp() override
    {
        SidebarSyncTest::SetUp();
        // A store of the account's own: the resync drops item rows.
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        SQLiteWrapper::resetSharedManagerForTests();
        m_calls.unsubscribedFromFeedAtGoogle = [this](const QString &id) {
            m_unsubscribed.append(id);
            return true;
        };
        m_calls.loadAllIDsFromGoogleSince = [this](const QString &since, const QString &feeds,
                                                   const QString &number, bool, int initial) {
            m_idLoads.append(QStringList({ since, feeds, number, QString::number(initial) }));
            return AddedFeeds::Listing::WithIds;
        };
        m_calls.loadArticlesForNonFetchedIDs = [this](const QStringList &, int) { ++m_itemLoads; };
        m_calls.cacheStateChangesInBackground = [this] { ++m_stateSyncs; };
        populate(SidebarTreeBuilder(m_context, m_calls, nullptr));
        m_resync = std::make_unique<SubscriptionResync>(m_context, m_calls, nullptr);
    }

    // On a worker in a pass of its own, as the refresh runs it; the main
    // thread serves its hops.
    void resync() { resync(*m_resync); }
    void resync(SubscriptionResync &resync)
    {
        std::atomic<bool> done { false };
        std::thread worker([&] {
            const ReadAhead::Pass pass(m_context.readAhead);
            resync.updateSubscriptions();
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done.load(); }));
        worker.join();
    }

    static void subscribeToNewFeed(ReaderAccount &account)
    {
        SampleFeed added;
        added.streamId = NewFeed;
        added.title = QStringLiteral("New Feed");
        added.htmlUrl = QStringLiteral("http://new.example.com/");
        added.sortId = ReaderAccount::sortIdFor(NewFeed);
        account.feeds().append(added);
    }

    SidebarSyncCalls m_calls;
    std::unique_ptr<SubscriptionResync> m_resync;
    QStringList m_unsubscribed;
    QList<QStringList> m_idLoads;
    int m_itemLoads = 0;
    int m_stateSyncs = 0;
};

TEST_F(SubscriptionResyncTest, unchangedRepliesOnlySyncStates)
{
    resync(); // the first run learns the replies
    int structureChanges = 0;
    QObject::connect(&m_sidebar, &Sidebar::structureChanged, [&] { ++structureChanges; });
    const int syncsBefore = m_stateSyncs;
    resync();
    EXPECT_EQ(structureChanges, 0);
    EXPECT_EQ(m_stateSyncs, syncsBefore + 1);
    EXPECT_TRUE(m_unsubscribed.isEmpty());
    EXPECT_TRUE(m_idLoads.isEmpty());
    EXPECT_FALSE(m_state.isUpdatingSubscriptions.load());
}

TEST_F(SubscriptionResyncTest, appliesFeedFolderAndTagChangesMadeElsewhere)
{
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?,?)"),
        { QStringLiteral("tag:google.com,2005:reader/item/0000000000000001"),
          userLabel(QStringLiteral("Read later")) });
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        account.feed(Chess)->subscribed = false;
        subscribeToNewFeed(account);
        // Cooking loses its feeds but stays a label: a tag now.
        for (SampleFeed &feed : account.feeds())
            feed.folders.removeAll(QStringLiteral("Cooking"));
        account.addTag(QStringLiteral("Cooking"));
        account.disableLabel(QStringLiteral("Read later"));
    });
    resync();

    EXPECT_EQ(m_unsubscribed, QStringList({ Chess }));
    EXPECT_FALSE(m_sidebar.nodeForKey(Chess));
    EXPECT_FALSE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Chess Problems")));

    ASSERT_EQ(m_idLoads.size(), 1);
    EXPECT_EQ(
        m_idLoads.first(),
        QStringList({ "0", "s=feed%2Fhttp%3A%2F%2Fnew.example.com%2Fa%20b%3Fx%3D1&", "100", "0" }));
    EXPECT_EQ(m_itemLoads, 1);
    EXPECT_TRUE(childCaptions(QStringLiteral("2")).contains(QStringLiteral("New Feed")));
    EXPECT_TRUE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("New Feed")));

    const QString cooking = userLabel(QStringLiteral("Cooking"));
    EXPECT_FALSE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Cooking")));
    EXPECT_TRUE(childCaptions(QStringLiteral("4")).contains(QStringLiteral("Cooking")));
    EXPECT_EQ(m_sidebar.nodeForKey(cooking)->nodeType(), SidebarNode::Leaf);
    EXPECT_EQ(m_sidebar.nodeForKey(cooking)->icon().resourceName, QStringLiteral("labelmenu"));
    EXPECT_TRUE(m_state.allTags().contains(cooking));
    // Its former feeds are folderless now.
    EXPECT_TRUE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Smitten Skillet")));

    EXPECT_FALSE(childCaptions(QStringLiteral("4")).contains(QStringLiteral("Read later")));
    EXPECT_EQ(SQLiteWrapper::sharedManager()
                  .executeQuery(QStringLiteral("SELECT postID FROM tagIDs WHERE tagID = ?"),
                                { userLabel(QStringLiteral("Read later")) })
                  .count(),
              0);
    EXPECT_EQ(m_state.allSubscriptions().size(), 20);
    EXPECT_FALSE(m_state.isUpdatingSubscriptions.load());
}

TEST_F(SubscriptionResyncTest, aFeedMovedToAnotherFolderLeavesTheOldOneAndJoinsTheNew)
{
    const QString ledger = QStringLiteral("feed/http://ledger.example.com/rss.xml");
    const QString news = userLabel(QStringLiteral("News"));
    const QString technology = userLabel(QStringLiteral("Technology"));
    ASSERT_TRUE(childCaptions(news).contains(QStringLiteral("Morning Ledger")));
    m_service->withState([&](ReaderServiceState &state) {
        state.account->feed(ledger)->folders = QStringList({ QStringLiteral("Technology") });
    });
    resync();

    EXPECT_FALSE(childCaptions(news).contains(QStringLiteral("Morning Ledger")));
    EXPECT_EQ(childCaptions(technology).count(QStringLiteral("Morning Ledger")), 1);
    EXPECT_TRUE(m_sidebar.nodeForKey(ledger));
    EXPECT_TRUE(m_unsubscribed.isEmpty());
    // Neither folder is new, and neither lost its last feed.
    EXPECT_TRUE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("News")));
    EXPECT_TRUE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Technology")));
    EXPECT_FALSE(m_state.isUpdatingSubscriptions.load());
}

// A folder whose label left the account leaves no node behind, so nothing
// of that key shows or can be chosen, and no item rows: no list names the
// label again, and the item sheet would show items filed under it for good.
// So too a label the engine never knew: a start that built the sidebar
// from a list newer than the one applied last, after the folder left.
TEST_F(SubscriptionResyncTest, aFolderWhoseLabelLeftTheAccountLeavesNoNodeNorItemRows)
{
    const QString technology = userLabel(QStringLiteral("Technology"));
    const QString unknown = userLabel(QStringLiteral("Left before the start"));
    const QString news = userLabel(QStringLiteral("News"));
    // A label the user put on the item while offline: no list names it
    // before the queued write goes out.
    const QString waiting = userLabel(QStringLiteral("Put on offline"));
    const QString item = QStringLiteral("tag:google.com,2005:reader/item/0000000000000001");
    ASSERT_TRUE(OfflineWriteQueue::add(
        QStringLiteral("http://stand-in/reader/api/0/edit-tag"),
        QStringLiteral("i=") + item + QStringLiteral("&a=user%2F-%2Flabel%2FPut%20on%20offline")));
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    for (const QString &label : { technology, unknown, news, waiting })
        ASSERT_TRUE(db.executeUpdate(
            QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?,?)"), { item, label }));
    ASSERT_TRUE(m_sidebar.nodeForKey(technology));
    ASSERT_FALSE(m_state.allLabels().contains(unknown));
    m_service->withState([&](ReaderServiceState &state) {
        state.account->disableLabel(QStringLiteral("Technology"));
    });
    resync();

    EXPECT_FALSE(m_sidebar.nodeForKey(technology));
    EXPECT_FALSE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Technology")));
    EXPECT_FALSE(m_state.allLabels().contains(technology));
    const auto rowsOf = [&](const QString &label) {
        return db
            .executeQuery(QStringLiteral("SELECT postID FROM tagIDs WHERE tagID = ?"), { label })
            .count();
    };
    EXPECT_EQ(rowsOf(technology), 0);
    EXPECT_EQ(rowsOf(unknown), 0);
    // The folders still there keep theirs.
    EXPECT_EQ(rowsOf(news), 1);
    EXPECT_EQ(rowsOf(waiting), 1);
}

// A label the user put on an item in the window, while the pass's lists
// were on their way: the tag list, asked for before the write reached the
// service, does not name it, and the item keeps its row; a later pass's
// list speaks for it.
TEST_F(SubscriptionResyncTest, aLabelPutOnAnItemWhileTheListsWereOnTheirWayKeepsItsRows)
{
    const QString label = userLabel(QStringLiteral("Put on in the window"));
    const QString item = QStringLiteral("tag:google.com,2005:reader/item/0000000000000001");
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO tagIDs (postID, tagID) VALUES (?,?)"),
                                 { item, label }));
    const auto rows = [&] {
        return db
            .executeQuery(QStringLiteral("SELECT postID FROM tagIDs WHERE tagID = ?"), { label })
            .count();
    };
    {
        const LocalStateChanges::WriteUnderWay underWay(false);
        resync();
    }
    EXPECT_EQ(rows(), 1);
    // No list names it by the next pass: the service never took it.
    resync();
    EXPECT_EQ(rows(), 0);
}

} // namespace
} // namespace tavik::test

namespace tavik::test {
namespace {

// A feed subscribed and a folder's label removed elsewhere; the stop comes
// while the new feed's ids are asked for, after all three lists came and
// before the labels are re-hung. That resync took none of the replies in:
// the next one, with the same replies, re-hangs the labels, and the folder
// whose label left the account loses its row.
TEST_F(SubscriptionResyncTest, aStoppedResyncLeavesItsRepliesToTheNextOne)
{
    const QString technology = userLabel(QStringLiteral("Technology"));
    m_service->withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        subscribeToNewFeed(account);
        account.disableLabel(QStringLiteral("Technology"));
    });
    bool stopped = false;
    SidebarSyncCalls calls = m_calls;
    calls.loadAllIDsFromGoogleSince
        = [&](const QString &, const QString &, const QString &, bool, int) {
              if (!stopped)
                  m_context.readAhead.stopPasses();
              stopped = true;
              return AddedFeeds::Listing::Failed;
          };
    SubscriptionResync stoppable(m_context, calls, nullptr);
    resync(stoppable);
    ASSERT_TRUE(stopped);
    ASSERT_TRUE(m_sidebar.nodeForKey(technology));

    resync(stoppable);
    EXPECT_FALSE(m_sidebar.nodeForKey(technology));
    EXPECT_FALSE(m_state.allLabels().contains(technology));
}

} // namespace
} // namespace tavik::test
