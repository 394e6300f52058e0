#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/common/Screenshot.h"

#include <QDateTime>

namespace tavik {
namespace {

class FeedsAddedElsewhereTest : public MainWindowTest
{
protected:
    QStringList keysUnder(const QString &parentKey)
    {
        QStringList keys;
        for (const SidebarNodePtr &node : m_controller->sidebar().getChildrenForNode(parentKey))
            keys.append(node->nodeKey());
        return keys;
    }
};

// Another client subscribes to a feed while the program is closed: the
// start's full cycle is the first pass to see it, and the feed has its row
// under FEEDS (once) as well as under FOLDERS, with its items.
TEST_F(FeedsAddedElsewhereTest, aFeedAddedWhileClosedHasItsRowUnderFeedsAfterTheStart)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    m_controller.reset();

    const QString added = QStringLiteral("feed/http://added.example.com/feed");
    m_service.withState([&](ReaderServiceState &state) {
        state.account->addFeed(added, QStringLiteral("Added Elsewhere"),
                               QStringLiteral("http://added.example.com/"));
        SampleItem item;
        item.id = 0x7A00000000000000LL;
        item.streamId = added;
        item.originTitle = QStringLiteral("Added Elsewhere");
        item.title = QStringLiteral("First of the added feed");
        item.link = QStringLiteral("http://added.example.com/1");
        item.body = QStringLiteral("<p>New here.</p>");
        item.crawlUsec = QDateTime::currentMSecsSinceEpoch() * 1000;
        state.account->addItem(item);
    });
    ASSERT_NO_FATAL_FAILURE(openWindowAgain());

    EXPECT_EQ(keysUnder(QStringLiteral("2")).count(added), 1);
    EXPECT_EQ(keysUnder(QStringLiteral("3")).count(added), 1);
    EXPECT_EQ(single(QStringLiteral("SELECT count(1) FROM articles WHERE sourceID = ?"), { added })
                  .toInt(),
              1);
    m_controller->sidebarView()->scrollTo(m_controller->sidebarView()->itemModel()->indexFor(
        m_controller->sidebar().nodeForKey(added),
        m_controller->sidebar().nodeForKey(QStringLiteral("2"))));
    EXPECT_FALSE(
        test::saveScreenshot(m_controller->theWindow(), QStringLiteral("feed-added-elsewhere"))
            .isEmpty());
}

} // namespace
} // namespace tavik
