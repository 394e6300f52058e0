#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/common/Screenshot.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <atomic>

namespace tavik {
namespace {

class FeedsAddedElsewhereTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Every pass after the first cycle's is one the test asks for.
        UserDefaults::standardUserDefaults().setDouble(QStringLiteral("syncinterval"), 600);
    }

    QStringList keysUnder(const QString &parentKey)
    {
        QStringList keys;
        for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode(parentKey))
            keys.append(node->nodeKey());
        return keys;
    }

    // Another client subscribes to a feed new to the account, with `items`
    // unread items.
    void addFeedElsewhere(const QString &feed, const QString &title, int items)
    {
        m_service.withState([&](ReaderServiceState &state) {
            const QString site = QStringLiteral("http://%1/").arg(QUrl(feed.mid(5)).host());
            state.account->addFeed(feed, title, site);
            for (int n = 0; n < items; ++n) {
                SampleItem item;
                item.id = m_nextItemId++;
                item.streamId = feed;
                item.originTitle = title;
                item.title = QStringLiteral("Item %1 of %2").arg(n + 1).arg(title);
                item.link = site + QString::number(n + 1);
                item.body = QStringLiteral("<p>New here.</p>");
                item.crawlUsec = (QDateTime::currentMSecsSinceEpoch() - n) * 1000;
                state.account->addItem(item);
            }
        });
    }

    // A refresh pass as Reload starts it, until it has ended.
    void refresh()
    {
        const int firedBefore = m_refreshes->fired();
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"));
        ASSERT_TRUE(spinUntil([&] { return m_refreshes->askedSince(firedBefore); }, 60000));
        ASSERT_TRUE(spinUntil([this] { return m_controller->engine().isIdle(); }, 60000));
    }

    // Unsubscribes from a feed of FEEDS as a user does: the row, the remove
    // button, OK.
    void unsubscribe(const QString &feed)
    {
        SubscriptionManager &subscriptions = *m_controller->subscriptions();
        m_controller->sidebar().expandItem(QStringLiteral("2"));
        m_controller->sidebar().selectItem(feed);
        subscriptions.sidebarSelectionHasChangedOnMain(nullptr);
        ASSERT_TRUE(subscriptions.removeButton()->isEnabled());
        subscriptions.removeButton()->click();
        auto *alert = qobject_cast<QMessageBox *>(subscriptions.openSheet());
        ASSERT_NE(alert, nullptr);
        alert->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(spinUntil(
            [&] {
                return !keysUnder(QStringLiteral("2")).contains(feed) && subscriptions.isIdle();
            },
            30000));
        // The feed's list, emptied by the unsubscribe, shows its last row and
        // asks for older items at every layout, also while a closing window
        // takes the engine down: the reading list is shown instead.
        ASSERT_NO_FATAL_FAILURE(showStream(SyncContext::ReadingList));
    }

    // A feed of FEEDS with unread items at the service.
    QString unreadFeed()
    {
        for (const QString &feed : keysUnder(QStringLiteral("2"))) {
            const int unread = unreadAtService(feed);
            if (unread > 0 && unread <= Sidebar::MaximumBadge)
                return feed;
        }
        return {};
    }

    int inTheEnginesList(const QString &feed)
    {
        int entries = 0;
        for (const SubscriptionObjectPtr &subscription :
             m_controller->engine().state().allSubscriptions())
            entries += subscription->idname() == feed ? 1 : 0;
        return entries;
    }

    void showRow(const QString &key, const QString &parentKey)
    {
        SidebarView &view = *m_controller->sidebarView();
        m_controller->sidebar().expandItem(parentKey);
        view.scrollTo(view.itemModel()->indexFor(m_controller->sidebar().nodeForKey(key),
                                                 m_controller->sidebar().nodeForKey(parentKey)));
    }

    qint64 m_nextItemId = 0x7A00000000000000LL;
};

// Another client subscribes to a feed while the program is closed: the
// start's full cycle is the first pass to see it, and the feed has its row
// under FEEDS (once) as well as under FOLDERS, with its items.
TEST_F(FeedsAddedElsewhereTest, aFeedAddedWhileClosedHasItsRowUnderFeedsAfterTheStart)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    m_controller.reset();

    const QString added = QStringLiteral("feed/http://added.example.com/feed");
    addFeedElsewhere(added, QStringLiteral("Added Elsewhere"), 1);
    ASSERT_NO_FATAL_FAILURE(openWindowAgain());

    EXPECT_EQ(keysUnder(QStringLiteral("2")).count(added), 1);
    EXPECT_EQ(keysUnder(QStringLiteral("3")).count(added), 1);
    EXPECT_EQ(single(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ?"), { added })
                  .toInt(),
              1);
    showRow(added, QStringLiteral("2"));
    EXPECT_FALSE(
        test::saveScreenshot(m_controller->theWindow(), QStringLiteral("feed-added-elsewhere"))
            .isEmpty());
}

// How a refresh comes to be the first pass that sees a feed.
enum class FirstSeen {
    // Subscribed to on another device while the window runs.
    New,
    // Unsubscribed from here, and subscribed to again there.
    SubscribedAgain,
};

class FeedFirstSeenByARefreshTest : public FeedsAddedElsewhereTest,
                                    public testing::WithParamInterface<FirstSeen>
{
};

// The refresh applies the counts before its resync adds the feed's row, and
// the passes after it skip counts that did not change: the feed must get its
// badge from the pass that adds it.
TEST_P(FeedFirstSeenByARefreshTest, hasTheServicesBadgeAfterThatRefresh)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    QString feed = QStringLiteral("feed/http://night-ferries.example.com/feed");
    if (GetParam() == FirstSeen::New) {
        addFeedElsewhere(feed, QStringLiteral("Night Ferries"), 3);
    } else {
        feed = unreadFeed();
        ASSERT_FALSE(feed.isEmpty());
        ASSERT_NO_FATAL_FAILURE(unsubscribe(feed));
        // A pass applies the list without it: the feed's node is gone.
        ASSERT_NO_FATAL_FAILURE(refresh());
        ASSERT_FALSE(m_controller->sidebar().nodeForKey(feed));
        m_service.withState([&](ReaderServiceState &state) {
            state.account->feed(feed)->subscribed = true;
            state.account->invalidateListings();
        });
    }
    ASSERT_NO_FATAL_FAILURE(refresh());

    ASSERT_TRUE(keysUnder(QStringLiteral("2")).contains(feed));
    EXPECT_GT(unreadAtService(feed), 0);
    EXPECT_EQ(m_controller->sidebar().getBadge(feed), unreadAtService(feed));
    showRow(feed, QStringLiteral("2"));
    // The status line follows the engine on its own tick.
    spinUntil([] { return false; }, 1000);
    EXPECT_FALSE(test::saveScreenshot(m_controller->theWindow(),
                                      GetParam() == FirstSeen::New
                                          ? QStringLiteral("badge-of-a-feed-new-elsewhere")
                                          : QStringLiteral("badge-of-a-feed-subscribed-again"))
                     .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Feeds, FeedFirstSeenByARefreshTest,
                         testing::Values(FirstSeen::New, FirstSeen::SubscribedAgain),
                         [](const testing::TestParamInfo<FirstSeen> &info) {
                             return info.param == FirstSeen::New ? "new" : "subscribedAgain";
                         });

// The window subscribes to a feed, in a folder, while a refresh applies a
// list that already names it (the window's flow still waits for the feed's
// first items): the feed is listed once under FEEDS and its folder, and once
// in the engine's list.
TEST_F(FeedsAddedElsewhereTest, aFeedSubscribedToWhileARefreshAppliesItIsListedOnce)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    SidebarNodePtr folder;
    for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode("3")) {
        if (node->nodeType() == SidebarNode::Folder)
            folder = node;
    }
    ASSERT_TRUE(folder);
    const QString address = m_service.url("/feeds/raced.xml").toString();
    const QString feed = QStringLiteral("feed/") + address;
    std::atomic<bool> released { false };
    InjectedFailure held;
    held.times = 1;
    held.matching = "raced.xml";
    held.heldUntil = [&released] { return released.load(); };
    m_service.injectFailure("/reader/atom/", held);
    const auto firstItemsAsked = [this] {
        for (const TestHttpRequest &request : m_service.requests()) {
            if (request.path.startsWith("/reader/atom/") && request.target.contains("raced.xml"))
                return true;
        }
        return false;
    };

    m_controller->subscriptions()->addRSSFeedWindowSaveClicked(address, folder->caption());
    ASSERT_TRUE(spinUntil(firstItemsAsked, 30000));
    ASSERT_NO_FATAL_FAILURE(refresh());
    ASSERT_EQ(inTheEnginesList(feed), 1) << "the refresh applied a list naming the feed";
    released = true;
    ASSERT_TRUE(spinUntil([this] { return m_controller->subscriptions()->isIdle(); }, 30000));

    EXPECT_EQ(keysUnder(QStringLiteral("2")).count(feed), 1);
    EXPECT_EQ(keysUnder(folder->nodeKey()).count(feed), 1);
    EXPECT_EQ(inTheEnginesList(feed), 1);
}

// The service subscribes, but its answer comes after the window gave up
// waiting: the window says the request failed, not that there is no feed,
// and the next refresh lists the feed the service has.
TEST_F(FeedsAddedElsewhereTest, aFeedWhoseSubscribeAnswerCameTooLateIsListedByTheNextRefresh)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    SubscriptionManager &subscriptions = *m_controller->subscriptions();
    QStringList reports;
    subscriptions.setNotifier([&](const QString &title, const QString &, const QString &name) {
        reports.append(title + QLatin1Char('|') + name);
        return true;
    });
    const QString address = m_service.url("/feeds/late.xml").toString();
    const QString feed = QStringLiteral("feed/") + address;
    std::atomic<bool> released { false };
    InjectedFailure late;
    late.heldUntil = [&released] { return released.load(); };
    m_service.injectFailure("/reader/api/0/subscription/quickadd", late);

    subscriptions.addRSSFeedWindowSaveClicked(address, QStringLiteral("---"));
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }, 60000));
    released = true;
    m_service.clearFailures();
    EXPECT_EQ(reports, QStringList { QStringLiteral("Subscription not confirmed|Action failed") });
    ASSERT_TRUE(spinUntil([&] { return subscriptions.isIdle(); }, 30000));
    EXPECT_EQ(inTheEnginesList(feed), 0);

    ASSERT_NO_FATAL_FAILURE(refresh());
    EXPECT_EQ(inTheEnginesList(feed), 1);
    EXPECT_EQ(keysUnder(QStringLiteral("2")).count(feed), 1);
}

// A start after an unsubscribe in the window, while the subscription list
// cannot be read: the sidebar is built from the list kept, which was applied
// before the unsubscribe, and must not show the feed again.
TEST_F(FeedsAddedElsewhereTest, aFeedUnsubscribedFromStaysGoneAtAStartThatCannotReadTheList)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    InjectedFailure unreadable;
    unreadable.statusCode = 500;
    m_service.injectFailure("/reader/api/0/subscription/list", unreadable);
    const QString feed = unreadFeed();
    ASSERT_FALSE(feed.isEmpty());
    ASSERT_NO_FATAL_FAILURE(unsubscribe(feed));
    m_controller.reset();

    ASSERT_NO_FATAL_FAILURE(openWindowAgain());
    EXPECT_FALSE(keysUnder(QStringLiteral("2")).contains(feed));
    for (const QString &parent : keysUnder(QStringLiteral("3")))
        EXPECT_FALSE(keysUnder(parent).contains(feed)) << parent.toStdString();
    EXPECT_FALSE(keysUnder(QStringLiteral("3")).contains(feed));
    EXPECT_EQ(inTheEnginesList(feed), 0);
}

} // namespace
} // namespace tavik
