/*
 * Tests Sidebar on its own: four sections keyed "1" to "4", children added by key, and checks of
 * the node store, the visible rows, expansion saved under Sidebar::ExpandedDefaultsKey, selection,
 * badges and signals. A key names one node. Adding that key under another parent adds the same
 * node there, and its first parent stays its parentKey. rows() turns the visible rows into
 * indented keys and countSignal counts a signal's emissions, so each test can compare both against
 * exact values.
 */
#include "platform/UserDefaults.h"
#include "sync/Sidebar.h"
#include "tests/common/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace tavik {
namespace {

const QString News = QStringLiteral("user/-/label/News");
const QString Tech = QStringLiteral("user/-/label/Tech");
const QString Ledger = QStringLiteral("feed/http://ledger.example.com/rss.xml");
const QString Kernel = QStringLiteral("feed/http://kernel.example.com/notes.atom");

// Counts a signal's emissions and keeps the last key it named.
struct SignalCount
{
    int count = 0;
    QString lastKey;
};

// Connects a lambda that takes any arguments, so one helper fits every Sidebar signal; the first
// argument, if there is one, is kept as lastKey. The counter is shared so it outlives this call,
// and the sidebar is the connection's context, so the connection ends with it.
template<typename Signal> std::shared_ptr<SignalCount> countSignal(Sidebar &sidebar, Signal signal)
{
    auto counted = std::make_shared<SignalCount>();
    QObject::connect(&sidebar, signal, &sidebar, [counted](auto... arguments) {
        ++counted->count;
        if constexpr (sizeof...(arguments) > 0)
            counted->lastKey = std::get<0>(std::tuple(arguments...));
    });
    return counted;
}

class SidebarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *key : { "1", "2", "3", "4" })
            sidebar.addSection(QString::fromLatin1(key), QString::fromLatin1(key));
    }

    void addFeed(const QString &parent, const QString &key)
    {
        sidebar.addChild(parent, key, key.section(QLatin1Char('/'), 3, 3),
                         SidebarIcon::resource(QStringLiteral("rss"), QStringLiteral("png")));
    }

    // The visible rows as "key" with two blanks per level.
    QStringList rows() const
    {
        QStringList shown;
        for (const Sidebar::Row &row : sidebar.visibleRows())
            shown.append(QString(row.level * 2, QLatin1Char(' ')) + row.node->nodeKey());
        return shown;
    }

    Sidebar sidebar;
};

TEST_F(SidebarTest, parentTypeAndEditableFollowTheParentKey)
{
    struct Case
    {
        QString parentKey;
        qint32 parentType;
        bool editable;
    };
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    // Children of sections 2 and 3 are editable; children of sections 1 and 4 and of a folder are
    // not. A section with a child reports SectionWithChildren, and a label under section 3 reports
    // Folder.
    const Case cases[] = {
        { QStringLiteral("1"), SidebarNode::SectionWithChildren, false },
        { QStringLiteral("2"), SidebarNode::SectionWithChildren, true },
        { QStringLiteral("3"), SidebarNode::SectionWithChildren, true },
        { QStringLiteral("4"), SidebarNode::SectionWithChildren, false },
        { News, SidebarNode::Folder, false },
    };
    int i = 0;
    for (const Case &c : cases) {
        // A new key each round, so each case adds a new node instead of reusing one.
        const QString key = QStringLiteral("feed/http://example.com/%1").arg(i++);
        sidebar.addChild(c.parentKey, key, QStringLiteral("caption"), {});
        EXPECT_EQ(sidebar.nodeForKey(c.parentKey)->nodeType(), c.parentType)
            << c.parentKey.toStdString();
        EXPECT_EQ(sidebar.nodeForKey(key)->editable(), c.editable) << c.parentKey.toStdString();
        EXPECT_EQ(sidebar.nodeForKey(key)->nodeType(), SidebarNode::Leaf);
        EXPECT_EQ(sidebar.nodeForKey(key)->parentKey(), c.parentKey);
    }
}

TEST_F(SidebarTest, aKeyAddedAgainIsTheSameNodeUnderAnotherParent)
{
    addFeed(QStringLiteral("2"), Ledger);
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    // The second add keeps the first caption, icon and parentKey; only News's list gains the node.
    sidebar.addChild(News, Ledger, QStringLiteral("Other caption"),
                     SidebarIcon::resource(QStringLiteral("folder"), QStringLiteral("png")));

    const SidebarNodePtr feed = sidebar.nodeForKey(Ledger);
    ASSERT_EQ(sidebar.getChildrenForNode(News).size(), 1);
    EXPECT_EQ(sidebar.getChildrenForNode(News).first(), feed);
    EXPECT_EQ(sidebar.getChildrenForNode(QStringLiteral("2")).first(), feed);
    EXPECT_EQ(sidebar.nodeForKey(News)->nodeType(), SidebarNode::Folder);
    EXPECT_EQ(feed->caption(), QStringLiteral("ledger.example.com"));
    EXPECT_EQ(feed->icon().resourceName, QStringLiteral("rss"));
    EXPECT_EQ(feed->parentKey(), QStringLiteral("2"));

    // Out of one folder: the store and the other parents keep it.
    sidebar.removeItem(Ledger, News);
    EXPECT_TRUE(sidebar.getChildrenForNode(News).isEmpty());
    EXPECT_EQ(sidebar.nodeForKey(Ledger), feed);

    // removeItem takes it from its first parent and the store only.
    sidebar.addChild(News, Ledger, QString(), {});
    sidebar.removeItem(Ledger);
    EXPECT_FALSE(sidebar.nodeForKey(Ledger));
    EXPECT_TRUE(sidebar.getChildrenForNode(QStringLiteral("2")).isEmpty());
    // News still lists the node although the store has dropped it, because removeItem touched only
    // the first parent.
    EXPECT_EQ(sidebar.getChildrenForNode(News).size(), 1);
}

TEST_F(SidebarTest, removingFromEveryParentLeavesNoRow)
{
    addFeed(QStringLiteral("2"), Ledger);
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    sidebar.addChild(QStringLiteral("3"), Tech, QStringLiteral("Tech"), {});
    sidebar.addChild(News, Ledger, QString(), {});
    sidebar.addChild(Tech, Ledger, QString(), {});
    sidebar.removeItemFromEveryParent(Ledger);
    EXPECT_FALSE(sidebar.nodeForKey(Ledger));
    for (const QString &parent : { QStringLiteral("2"), News, Tech })
        EXPECT_TRUE(sidebar.getChildrenForNode(parent).isEmpty()) << parent.toStdString();
}

TEST_F(SidebarTest, removalsThatFindNoParentChangeNothing)
{
    // A parent that is not stored puts the node at the top level...
    addFeed(QStringLiteral("user/-/label/Gone"), Ledger);
    EXPECT_EQ(sidebar.roots().last(), sidebar.nodeForKey(Ledger));
    // ...and removeItem, looking for that parent, leaves it where it is.
    sidebar.removeItem(Ledger);
    EXPECT_TRUE(sidebar.nodeForKey(Ledger));
    sidebar.removeItem(Ledger, QStringLiteral("user/-/label/Gone"));
    EXPECT_TRUE(sidebar.nodeForKey(Ledger));
    // An empty key adds nothing.
    sidebar.addChild(QStringLiteral("2"), QString(), QStringLiteral("no key"), {});
    EXPECT_TRUE(sidebar.getChildrenForNode(QStringLiteral("2")).isEmpty());
}

TEST_F(SidebarTest, aMovedNodeIsFoundOnlyUnderItsNewKeyAndStaysOpen)
{
    const QString Renamed = QStringLiteral("user/-/label/Press");
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    sidebar.addChild(QStringLiteral("3"), Tech, QStringLiteral("Tech"), {});
    sidebar.addChild(News, Kernel, QStringLiteral("kernel"), {});
    sidebar.expandItem(QStringLiteral("3"));
    sidebar.expandItem(News);
    const SidebarNodePtr folder = sidebar.nodeForKey(News);

    // Re-keys the same node. Its child's parentKey and the saved expansion follow the new key, and
    // the folder stays open in its place among the rows.
    sidebar.moveNode(News, Renamed);
    EXPECT_FALSE(sidebar.nodeForKey(News));
    EXPECT_EQ(sidebar.nodeForKey(Renamed), folder);
    EXPECT_EQ(folder->nodeKey(), Renamed);
    // A child first added under the folder names the folder by its new key.
    EXPECT_EQ(sidebar.nodeForKey(Kernel)->parentKey(), Renamed);
    EXPECT_TRUE(sidebar.isItemExpanded(Renamed));
    const QVariantMap expanded
        = UserDefaults::standardUserDefaults().dictionaryForKey(Sidebar::ExpandedDefaultsKey);
    EXPECT_TRUE(expanded.contains(Renamed));
    EXPECT_FALSE(expanded.contains(News));
    EXPECT_EQ(rows(),
              QStringList({ "1", "2", "3", "  " + Renamed, "    " + Kernel, "  " + Tech, "4" }));

    // A key already taken keeps both nodes where they are.
    sidebar.moveNode(Renamed, Tech);
    EXPECT_EQ(sidebar.nodeForKey(Renamed), folder);
    EXPECT_NE(sidebar.nodeForKey(Tech), folder);
}

// Renamed onto another folder's name: one row under the kept key, with the
// feeds of both once each, open and selected where the folded one was.
TEST_F(SidebarTest, aMergedNodeFoldsIntoTheKeptOne)
{
    const QString Both = QStringLiteral("feed/http://both.example.org/");
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    sidebar.addChild(QStringLiteral("3"), Tech, QStringLiteral("Tech"), {});
    addFeed(News, Ledger);
    addFeed(News, Both);
    addFeed(Tech, Kernel);
    addFeed(Tech, Both);
    // The feed's own rows hang under FEEDS as well.
    addFeed(QStringLiteral("2"), Kernel);
    sidebar.expandItem(QStringLiteral("3"));
    sidebar.expandItem(Tech);
    sidebar.selectItem(Tech);
    const SidebarNodePtr kept = sidebar.nodeForKey(News);
    // Counting starts here, so only the merge's selection change is counted.
    const auto selections = countSignal(sidebar, &Sidebar::selectionChanged);

    // Tech's children join News after News's own children, and Both appears only once. Tech leaves
    // the store, and the saved expansion and the selection move to News with a single
    // selectionChanged.
    sidebar.mergeNode(Tech, News);
    EXPECT_FALSE(sidebar.nodeForKey(Tech));
    EXPECT_EQ(sidebar.nodeForKey(News), kept);
    EXPECT_EQ(rows(),
              QStringList({ "1", "2", "3", "  " + News, "    " + Ledger, "    " + Both,
                            "    " + Kernel, "4" }));
    // A child first added under the folded node names the kept one.
    EXPECT_EQ(sidebar.nodeForKey(Kernel)->parentKey(), News);
    EXPECT_EQ(sidebar.selectedNode(), kept);
    EXPECT_EQ(selections->count, 1);
    const QVariantMap expanded
        = UserDefaults::standardUserDefaults().dictionaryForKey(Sidebar::ExpandedDefaultsKey);
    EXPECT_TRUE(expanded.contains(News));
    EXPECT_FALSE(expanded.contains(Tech));

    // An unknown key, or the node itself, changes nothing.
    sidebar.mergeNode(Tech, News);
    sidebar.mergeNode(News, News);
    sidebar.mergeNode(News, Tech);
    EXPECT_EQ(sidebar.nodeForKey(News), kept);
    // Still Ledger, Both and Kernel, so none of the three calls above changed the kept node.
    EXPECT_EQ(sidebar.getChildrenForNode(News).size(), 3);
}

TEST_F(SidebarTest, addingASectionAgainReplacesIt)
{
    addFeed(QStringLiteral("2"), Ledger);
    // Added again at index 1 with a new caption. The roots stay at four and the old children are
    // dropped, so the section reports Section rather than SectionWithChildren.
    sidebar.addSection(QStringLiteral("2"), QStringLiteral("FEEDS"), 1);
    EXPECT_EQ(sidebar.roots().size(), 4);
    EXPECT_EQ(sidebar.roots().at(1)->caption(), QStringLiteral("FEEDS"));
    EXPECT_EQ(sidebar.roots().at(1)->nodeType(), SidebarNode::Section);
    EXPECT_TRUE(sidebar.getChildrenForNode(QStringLiteral("2")).isEmpty());
}

TEST_F(SidebarTest, onlyBadgesFromOneTo32760AreShown)
{
    addFeed(QStringLiteral("2"), Ledger);
    struct Case
    {
        qint64 count;
        qint64 shown;
    };
    // Counts from 1 to 32760 show as they are. 32761, 0 and -1 all show as 32760, and each of them
    // still counts as a badge.
    const Case cases[]
        = { { 5, 5 }, { 32760, 32760 }, { 32761, 32760 }, { 0, 32760 }, { -1, 32760 }, { 1, 1 } };
    for (const Case &c : cases) {
        sidebar.setBadge(Ledger, c.count);
        EXPECT_EQ(sidebar.getBadge(Ledger), c.shown) << c.count;
        EXPECT_TRUE(sidebar.nodeForKey(Ledger)->hasBadge());
    }
    // After unset, and for a key with no node, getBadge gives 0.
    sidebar.unsetBadge(Ledger);
    EXPECT_FALSE(sidebar.nodeForKey(Ledger)->hasBadge());
    EXPECT_EQ(sidebar.getBadge(Ledger), 0);
    EXPECT_EQ(sidebar.getBadge(QStringLiteral("unknown")), 0);
}

TEST_F(SidebarTest, aBadgeFromAWorkerIsSetOnTheMainThread)
{
    addFeed(QStringLiteral("2"), Ledger);
    const auto changed = countSignal(sidebar, &Sidebar::nodeChanged);
    std::atomic<bool> done { false };
    // setBadge from a worker waits for the main thread to apply it. The main thread has to serve
    // events in spinUntil before join, or the worker would keep waiting.
    std::thread worker([&] {
        sidebar.setBadge(Ledger, 12);
        // The worker waited: the badge is there when the call returns.
        EXPECT_EQ(sidebar.nodeForKey(Ledger)->badgeValue(), 12);
        done = true;
    });
    EXPECT_TRUE(test::spinUntil([&] { return done.load(); }));
    worker.join();
    // Exactly one nodeChanged, and it names the feed's key.
    EXPECT_EQ(changed->count, 1);
    EXPECT_EQ(changed->lastKey, Ledger);
}

TEST_F(SidebarTest, rowsFollowExpansionOnePerOccurrence)
{
    addFeed(QStringLiteral("2"), Ledger);
    addFeed(QStringLiteral("2"), Kernel);
    sidebar.addChild(QStringLiteral("3"), News, QStringLiteral("News"), {});
    sidebar.addChild(News, Ledger, QString(), {});
    // Ledger sits under FEEDS and under News, but with every section closed only the four sections
    // have rows.
    EXPECT_EQ(rows(), QStringList({ "1", "2", "3", "4" }));

    // A child of a closed parent has no row and does not open.
    sidebar.expandItem(News);
    EXPECT_FALSE(sidebar.isItemExpanded(News));
    sidebar.expandItem(QStringLiteral("3"));
    sidebar.expandItem(News);
    sidebar.expandItem(QStringLiteral("2"));
    sidebar.expandItem(Ledger); // a leaf never opens
    EXPECT_EQ(rows(),
              QStringList({ "1", "2", "  " + Ledger, "  " + Kernel, "3", "  " + News,
                            "    " + Ledger, "4" }));
    EXPECT_FALSE(sidebar.isItemExpanded(Ledger));
    // The saved keys come back sorted, because QVariantMap orders its keys: "2", "3", then the
    // label key.
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().dictionaryForKey(Sidebar::ExpandedDefaultsKey).keys(),
        QStringList({ "2", "3", News }));

    // After this, the rows are "1" at 0, "2" at 1, "3" at 2, News at 3 and Ledger at 4.
    sidebar.collapseItem(QStringLiteral("2"));
    EXPECT_EQ(sidebar.rowForKey(Ledger), 4); // its other occurrence
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .dictionaryForKey(Sidebar::ExpandedDefaultsKey)
                     .contains(QStringLiteral("2")));
}

TEST_F(SidebarTest, selectionGoesByKeyOrRowAndSkipsBareHeaders)
{
    addFeed(QStringLiteral("2"), Ledger);
    const auto selections = countSignal(sidebar, &Sidebar::selectionChanged);
    // Neither call selects, because section 1 has no children and Ledger has no row yet; so no
    // selectionChanged is emitted either.
    sidebar.selectItem(QStringLiteral("1")); // a bare header
    sidebar.selectItem(Ledger); // hidden under a closed section
    EXPECT_FALSE(sidebar.canSelectItem(Ledger));
    EXPECT_EQ(sidebar.selectedRow(), -1);
    EXPECT_EQ(selections->count, 0);

    sidebar.expandItem(QStringLiteral("2"));
    EXPECT_TRUE(sidebar.canSelectItem(Ledger));
    // The rows are now "1" at 0, "2" at 1 and Ledger at 2.
    sidebar.selectItem(Ledger);
    EXPECT_EQ(sidebar.selectedRow(), 2);
    EXPECT_EQ(sidebar.selectedNode(), sidebar.nodeForKey(Ledger));

    // A saved row index selects exactly that row; one past the end nothing.
    sidebar.selectRow(1);
    EXPECT_EQ(sidebar.selectedNode()->nodeKey(), QStringLiteral("2"));
    sidebar.selectRow(99);
    EXPECT_EQ(sidebar.selectedRow(), 1);
    // Two signals, one for Ledger and one for row 1; the out-of-range row added none.
    EXPECT_EQ(selections->count, 2);
}

TEST_F(SidebarTest, aReloadKeepsTheSelectedNodeWithoutAnnouncingIt)
{
    addFeed(QStringLiteral("2"), Kernel);
    sidebar.expandItem(QStringLiteral("2"));
    sidebar.selectItem(Kernel);
    const auto selections = countSignal(sidebar, &Sidebar::selectionChanged);
    const auto reloads = countSignal(sidebar, &Sidebar::reloaded);
    // Both calls give Ledger index 0 under the same key. Ledger then comes before Kernel, so the
    // kept selection moves from row 2 to row 3 without a selectionChanged.
    sidebar.addChild(QStringLiteral("2"), Ledger, QStringLiteral("Ledger"), {}, 0, {}, nullptr);
    sidebar.insertChild(QStringLiteral("2"), Ledger, 0, QStringLiteral("Ledger"), {}, {}, nullptr);
    sidebar.reloadSidebar();
    EXPECT_EQ(reloads->count, 1);
    EXPECT_EQ(selections->count, 0);
    EXPECT_EQ(sidebar.selectedNode(), sidebar.nodeForKey(Kernel));
    EXPECT_EQ(sidebar.selectedRow(), 3);
}

TEST_F(SidebarTest, theReloadActionDecidesWhetherToReload)
{
    int asked = 0;
    // With a reload action set, marking a node as loading calls that action once and emits no
    // reloaded, leaving the choice to reload to the action.
    sidebar.setReloadAction([&] { ++asked; });
    const auto reloads = countSignal(sidebar, &Sidebar::reloaded);
    sidebar.setLoading(QStringLiteral("2"), true);
    EXPECT_TRUE(sidebar.nodeForKey(QStringLiteral("2"))->isLoading());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reloads->count, 0);
}

} // namespace
} // namespace tavik
