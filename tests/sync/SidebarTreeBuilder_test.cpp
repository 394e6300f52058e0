/*
 * Tests SidebarTreeBuilder against the sample account. Each test makes a builder over the
 * fixture's context, with hooks that count cache cycles and queue creation, runs a build, and then
 * checks the four sections' rows, the badges, SyncState and the shell's calls. Some tests first
 * change defaults or the service's data, to see rows left out, expansion and selection restored,
 * and YOUR STUFF rebuilt from its preferences. One test checks that the archive answers a second
 * build without any request. The last test calls the bridge methods directly with a name-keyed
 * map.
 */
#include "sync/SidebarTreeBuilder.h"
#include "tests/sync/SidebarSyncFixture.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace tavik::test {
namespace {

const QString ReadingList = QStringLiteral("user/-/state/com.google/reading-list");
const QString Osweekly = QStringLiteral("feed/http://osweekly.example.net/rss");

class SidebarTreeBuilderTest : public SidebarSyncTest
{
protected:
    // Each call makes a new builder with new hooks. The cache hook counts cycles and notes how
    // many FEEDS rows existed when the cycle began, which shows whether the rows were in before
    // it. The "buttonPres:" entry gives rows that name this action something to call.
    SidebarTreeBuilder builder()
    {
        SidebarSyncCalls calls;
        calls.cacheAllFeedsInBackground = [this] {
            ++m_cycles;
            m_feedRowsAtCycleStart = m_sidebar.getChildrenForNode(QStringLiteral("2")).size();
        };
        calls.createOperationQueues = [this] { ++m_queuesCreated; };
        calls.rowActions.insert(QStringLiteral("buttonPres:"), [](const SidebarNodePtr &) {});
        return SidebarTreeBuilder(m_context, calls, nullptr);
    }

    // Reads the service's own unread count for the reading list inside withState, so the build's
    // badge and SyncState can be compared against it.
    int readingListCount()
    {
        int count = 0;
        m_service->withState([&](ReaderServiceState &state) {
            count = state.account->unreadCount(
                QStringLiteral("user/-/state/com.google/reading-list"));
        });
        return count;
    }

    int m_cycles = 0;
    qsizetype m_feedRowsAtCycleStart = -1;
    int m_queuesCreated = 0;
};

TEST_F(SidebarTreeBuilderTest, buildsTheSampleAccountsTree)
{
    populate(builder());

    EXPECT_EQ(
        childCaptions(QStringLiteral("1")),
        QStringList({ "All Items", "All Unread", "Starred Items", "Recommended Items", "Search" }));
    EXPECT_EQ(childCaptions(QStringLiteral("3")),
              QStringList({ "Cooking", "News", "Technology", "Field Notes on Birds", "Slow Trains",
                            "Chess Problems", "Tiny Films", "Letters from Zürich" }));
    EXPECT_EQ(childCaptions(userLabel(QStringLiteral("News"))),
              QStringList({ "Morning Ledger", "The Harbour Gazette", "Daily Résumé",
                            "City Desk & Weather", "World Brief", "Open Source Weekly" }));
    // Tags are sorted before comparing, so the test checks only which tags appear, not their
    // order.
    QStringList tags = childCaptions(QStringLiteral("4"));
    tags.sort();
    EXPECT_EQ(tags, QStringList({ "Favourites", "Read later" }));
    EXPECT_EQ(m_state.allTags(),
              QSet<QString>({ userLabel(QStringLiteral("Favourites")),
                              userLabel(QStringLiteral("Read later")) }));

    // One node for a feed in two folders and under FEEDS; its first parent
    // is FEEDS for every feed.
    const SidebarNodePtr osweekly = m_sidebar.nodeForKey(Osweekly);
    ASSERT_TRUE(osweekly);
    EXPECT_TRUE(
        m_sidebar.getChildrenForNode(userLabel(QStringLiteral("Technology"))).contains(osweekly));
    EXPECT_TRUE(m_sidebar.getChildrenForNode(QStringLiteral("2")).contains(osweekly));
    // The sample account has 20 subscriptions. Each is listed once under FEEDS, even a feed that
    // sits in more than one folder.
    EXPECT_EQ(m_sidebar.getChildrenForNode(QStringLiteral("2")).size(), 20);
    for (const SidebarNodePtr &feed : m_sidebar.getChildrenForNode(QStringLiteral("2")))
        EXPECT_EQ(feed->parentKey(), QStringLiteral("2")) << feed->caption().toStdString();
    EXPECT_EQ(m_sidebar.nodeForKey(userLabel(QStringLiteral("News")))->nodeType(),
              SidebarNode::Folder);

    const int unread = readingListCount();
    // A positive count is needed for the badge and SyncState checks below to prove anything.
    ASSERT_GT(unread, 0);
    ASSERT_LT(unread, 1000);
    EXPECT_EQ(m_sidebar.getBadge(ReadingList), unread);
    EXPECT_EQ(m_state.numberOfUnread.load(), unread);
    // Exactly one entry, so the shell was told the unread count once in the build.
    EXPECT_EQ(m_shell.shownUnread, QList<int>({ unread }));
    EXPECT_GT(m_sidebar.getBadge(userLabel(QStringLiteral("News"))), 0);
    EXPECT_EQ(m_cycles, 1);
    EXPECT_EQ(m_queuesCreated, 1);
    EXPECT_EQ(m_shell.checkForDefaultCalls, 1);
    EXPECT_EQ(m_shell.latestUnreadCalls, 1);
    EXPECT_EQ(m_state.allSubscriptions().size(), 20);
}

// The lists are read and parsed on a worker while the main thread serves
// its events; the cache cycle starts once the rows are in.
TEST_F(SidebarTreeBuilderTest, buildsOffTheMainThreadThenStartsTheCycle)
{
    // Delays the subscription list reply by 1500 ms, so the build is still running when
    // populateOutlineContents returns.
    InjectedFailure slowList;
    slowList.delayMs = 1500;
    m_service->injectFailure("/reader/api/0/subscription/list", slowList);
    bool servedWhileBuilding = false;

    builder().populateOutlineContents();
    EXPECT_TRUE(m_state.isBuildingSidebar.load());
    // The posted call can run only while waitForTheTree serves the main thread. Finding the flag
    // still true there shows that the main thread ran during the build.
    MainThread::post([&] { servedWhileBuilding = m_state.isBuildingSidebar.load(); });
    waitForTheTree();

    EXPECT_TRUE(servedWhileBuilding);
    EXPECT_EQ(m_cycles, 1);
    // The cache hook saw all 20 feed rows, so the cycle started after the rows were in.
    EXPECT_EQ(m_feedRowsAtCycleStart, 20);
    EXPECT_EQ(m_state.allSubscriptions().size(), 20);
}

TEST_F(SidebarTreeBuilderTest, asksTheServiceNothingWhenEveryArchiveIsThere)
{
    populate(builder());
    const QStringList first = readerRequests();
    EXPECT_TRUE(first.contains(QStringLiteral("/reader/api/0/unread-count")));
    EXPECT_TRUE(first.contains(QStringLiteral("/reader/api/0/subscription/list")));

    // Clears the log and builds into a new Sidebar. The archive still holds the first build's
    // replies, so the second build must make no reader request and still lay out all 20 feeds.
    m_service->clearRequests();
    Sidebar fresh;
    for (const char *key : { "1", "2", "3", "4" })
        fresh.addSection(QString::fromLatin1(key), QString::fromLatin1(key));
    m_context.sidebar = &fresh;
    populate(builder());
    EXPECT_EQ(readerRequests(), QStringList());
    EXPECT_EQ(fresh.getChildrenForNode(QStringLiteral("2")).size(), 20);
}

TEST_F(SidebarTreeBuilderTest, withoutStoredDataNothingIsBuilt)
{
    // With no stored data, the build stops before any request: there are no rows and no cache
    // cycle.
    m_shell.storedData = false;
    populate(builder());
    EXPECT_TRUE(m_sidebar.getChildrenForNode(QStringLiteral("1")).isEmpty());
    EXPECT_EQ(readerRequests(), QStringList());
    EXPECT_EQ(m_cycles, 0);
}

TEST_F(SidebarTreeBuilderTest, hiddenReadFoldersAndDisabledSectionsKeepTheirRowsOut)
{
    auto &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("hidereadfolders"), true);
    // Switching sidebaritems4 off empties section 4, and switching sidebaritems12 off removes All
    // Unread from section 1.
    defaults.setBool(QStringLiteral("sidebaritems4"), false);
    defaults.setBool(QStringLiteral("sidebaritems12"), false);
    // Nothing unread in Cooking.
    m_service->withState([&](ReaderServiceState &state) {
        // Marks each item of every feed in the Cooking folder as read at Now. Cooking is then left
        // with nothing unread, so hidereadfolders drops it.
        for (const SampleItem &item : state.account->items()) {
            const SampleFeed *feed = state.account->feed(item.streamId);
            if (feed && feed->folders.contains(QStringLiteral("Cooking")))
                state.account->addStream(*state.account->item(item.id),
                                         QStringLiteral("state/com.google/read"), Now);
        }
    });
    populate(builder());

    EXPECT_FALSE(childCaptions(QStringLiteral("1")).contains(QStringLiteral("All Unread")));
    EXPECT_TRUE(m_sidebar.getChildrenForNode(QStringLiteral("4")).isEmpty());
    EXPECT_FALSE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("Cooking")));
    EXPECT_TRUE(childCaptions(QStringLiteral("3")).contains(QStringLiteral("News")));
    // The folder's feeds are still under FEEDS, and nowhere at the top.
    EXPECT_TRUE(childCaptions(QStringLiteral("2")).contains(QStringLiteral("Smitten Skillet")));
    // Hiding a folder doesn't move its feeds to the top: the roots are still the four sections.
    EXPECT_EQ(m_sidebar.roots().size(), 4);
}

TEST_F(SidebarTreeBuilderTest, restoresExpansionThenTheSavedRow)
{
    auto &defaults = UserDefaults::standardUserDefaults();
    // Sections 1 and 3 and the News folder are saved as open; FEEDS is not.
    defaults.setDictionary(Sidebar::ExpandedDefaultsKey,
                           { { QStringLiteral("1"), QStringLiteral("1") },
                             { QStringLiteral("3"), QStringLiteral("1") },
                             { userLabel(QStringLiteral("News")), QStringLiteral("1") } });
    defaults.setInteger(QStringLiteral("openedIndex"), 2);
    populate(builder());

    EXPECT_TRUE(m_sidebar.isItemExpanded(userLabel(QStringLiteral("News"))));
    EXPECT_FALSE(m_sidebar.isItemExpanded(QStringLiteral("2")));
    EXPECT_EQ(m_sidebar.selectedRow(), -1); // not before 0.75 s
    // Visible rows count from 0: section 1 is row 0, All Items row 1 and All Unread row 2, which
    // is why the restored node is All Unread.
    EXPECT_TRUE(spinUntil([&] { return m_sidebar.selectedRow() == 2; }));
    EXPECT_EQ(m_sidebar.selectedNode()->caption(), QStringLiteral("All Unread"));
}

// The preferences rebuild YOUR STUFF in its order; the rows keep their
// badges, except Recommended, and switching the section off removes only it.
TEST_F(SidebarTreeBuilderTest, yourStuffFollowsItsPreferencesAndKeepsItsBadges)
{
    SidebarTreeBuilder tree = builder();
    populate(tree);
    const QString recommended = QStringLiteral("pop/topic/top/language/en");
    const QString starred = QStringLiteral("user/-/state/com.google/starred");
    // Badges are set after the build, to see which of them survive the rebuild.
    m_sidebar.setBadgeFromMain(ReadingList, 12);
    m_sidebar.setBadgeFromMain(starred, 3);
    m_sidebar.setBadgeFromMain(recommended, 5);
    auto &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("sidebaritems12"), false);
    // After the build's own restore of the saved row.
    spinUntil([] { return false; }, SidebarTreeBuilder::SelectionRestoreDelayMs + 250);
    // Expanding FEEDS gives Open Source Weekly a visible row, so it can be selected.
    m_sidebar.expandItem(QStringLiteral("2"));
    m_sidebar.selectItem(Osweekly);
    ASSERT_NE(m_sidebar.selectedNode(), nullptr);

    // Rebuilds section 1 without All Unread and keeps it first among the roots. The reading-list
    // and starred badges stay, while Recommended's badge drops to 0.
    tree.preferencesYourStuffItemsChanged();
    EXPECT_EQ(m_sidebar.roots().constFirst()->nodeKey(), QStringLiteral("1"));
    EXPECT_EQ(childCaptions(QStringLiteral("1")),
              QStringList({ "All Items", "Starred Items", "Recommended Items", "Search" }));
    EXPECT_EQ(m_sidebar.getBadge(ReadingList), 12);
    EXPECT_EQ(m_sidebar.getBadge(starred), 3);
    EXPECT_EQ(m_sidebar.getBadge(recommended), 0);
    // The user's row stays selected.
    spinUntil([] { return false; }, SidebarTreeBuilder::SelectionRestoreDelayMs + 250);
    ASSERT_NE(m_sidebar.selectedNode(), nullptr);
    EXPECT_EQ(m_sidebar.selectedNode()->nodeKey(), Osweekly);

    // With the whole section switched off, the rebuild removes section 1 and leaves the other
    // three roots.
    defaults.setBool(QStringLiteral("sidebaritems1"), false);
    tree.preferencesYourStuffItemsChanged();
    EXPECT_EQ(m_sidebar.nodeForKey(QStringLiteral("1")), nullptr);
    EXPECT_EQ(m_sidebar.roots().size(), 3);
}

TEST_F(SidebarTreeBuilderTest, bridgesReachTheStoreByName)
{
    // A builder with a row action and no hooks; its bridge calls act on the sidebar that m_context
    // points to.
    SidebarSyncCalls calls;
    int pressed = 0;
    calls.rowActions.insert(QStringLiteral("buttonPres:"),
                            [&](const SidebarNodePtr &) { ++pressed; });
    SidebarTreeBuilder bridges(m_context, calls, nullptr);
    // The map's action name is looked up in rowActions, so calling the node's action below runs
    // the counting lambda.
    bridges.sidebarAddChildOnMain({ { QStringLiteral("parentKey"), QStringLiteral("4") },
                                    { QStringLiteral("key"), userLabel(QStringLiteral("New")) },
                                    { QStringLiteral("caption"), QStringLiteral("New") },
                                    { QStringLiteral("icon"),
                                      QVariant::fromValue(SidebarIcon::resource(
                                          QStringLiteral("labelmenu"), QStringLiteral("png"))) },
                                    { QStringLiteral("action"), QStringLiteral("buttonPres:") } });
    const SidebarNodePtr node = m_sidebar.nodeForKey(userLabel(QStringLiteral("New")));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->icon().resourceName, QStringLiteral("labelmenu"));
    ASSERT_TRUE(node->hasAction());
    node->action()(node);
    EXPECT_EQ(pressed, 1);

    // A key with no count clears the badge, while the key with 7 sets it. unset then clears it
    // again.
    bridges.setSidebarNodeBadge({ userLabel(QStringLiteral("New")) });
    EXPECT_FALSE(node->hasBadge());
    bridges.setSidebarNodeBadge({ userLabel(QStringLiteral("New")), 7 });
    EXPECT_EQ(node->badgeValue(), 7);
    bridges.unsetSidebarNodeBadge(userLabel(QStringLiteral("New")));
    EXPECT_FALSE(node->hasBadge());
}

} // namespace
} // namespace tavik::test
