/*
 * Checks the sidebar view against a Sidebar store with four sections and a recording delegate. The
 * feed appears both under FEEDS and inside a folder under FOLDERS. The first fixture builds the
 * store, the view and their rows, then expands FEEDS, FOLDERS and the folder. Its tests cover
 * badge repaints, reloads, expansion kept in the defaults and row selection. The drop fixture adds
 * a second folder, places the view in a window and builds drag data for the feed, then checks
 * which drops, drags and outside drag ends reach the handlers.
 */
#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "platform/UserDefaults.h"
#include "sync/Sidebar.h"
#include "tests/common/TestSupport.h"

#include <QMainWindow>
#include <QMimeData>
#include <QTreeView>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// Keeps each selection notice's node key in call order, so a test compares the whole sequence;
// focus requests are counted, edits are ignored and handleKeyDown lets every key through by
// returning false.
class RecordingDelegate : public SidebarViewDelegate
{
public:
    void sidebarSelectionDidChange(const SidebarNodePtr &node) override
    {
        selections.append(node->nodeKey());
    }
    void setFocusOnArticlesTable() override { ++focused; }
    void sidebarEditEnded(const SidebarNodePtr &, const QString &) override { }
    bool handleKeyDown(QKeyEvent *) override { return false; }

    QStringList selections;
    int focused = 0;
};

// FEEDS holds the feed, and so does the folder under FOLDERS.
class SidebarViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store keeps the defaults it was made with: make it after the reset.
        UserDefaults::resetStandardUserDefaultsForTests();
        m_store = std::make_unique<Sidebar>();
        m_viewOwner = std::make_unique<SidebarView>(*m_store, m_delegate);
        // Sections get the keys "1" to "4", each captioned with its own key; every later addChild
        // names its parent by one of these keys or by a folder's key.
        for (const char *key : { "1", "2", "3", "4" })
            m_store->addSection(QString::fromLatin1(key), QString::fromLatin1(key));
        m_store->addChild(QStringLiteral("2"), Feed, QStringLiteral("A feed"), {});
        m_store->addChild(QStringLiteral("3"), Folder, QStringLiteral("Folder"), {});
        // The same feed key is added a second time, under the folder, so the model holds two rows
        // for one key; the first test counts exactly that pair.
        m_store->addChild(Folder, Feed, QStringLiteral("ignored"), {});
        m_viewOwner->reloadData();
        // Expansion comes after reloadData has given the view its rows; the tests then find FEEDS,
        // FOLDERS and the folder open, and the folder's key in the "sidebarexpanded" defaults.
        for (const char *key : { "2", "3" })
            m_store->expandItem(QString::fromLatin1(key));
        m_store->expandItem(Folder);
    }

    static inline const QString Feed = QStringLiteral("feed/http://a.example/");
    static inline const QString Folder = QStringLiteral("user/-/label/Folder");
    // Members are destroyed in reverse order: the view goes first, then the store, then the
    // delegate, so the view never outlives the store or delegate it was built with.
    RecordingDelegate m_delegate;
    std::unique_ptr<Sidebar> m_store;
    std::unique_ptr<SidebarView> m_viewOwner;
};

TEST_F(SidebarViewTest, aFeedInAFolderShowsTwiceAndItsBadgeReachesBoth)
{
    SidebarItemModel &model = *m_viewOwner->itemModel();
    const QList<QModelIndex> rows = model.indexesForKey(Feed);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows.at(0).parent(), rows.at(1).parent());
    for (const QModelIndex &row : rows)
        EXPECT_TRUE(m_viewOwner->isExpanded(row.parent()));

    QList<QModelIndex> repainted;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&repainted](const QModelIndex &from, const QModelIndex &) { repainted.append(from); });
    QObject::connect(&model, &QAbstractItemModel::modelReset,
                     [] { ADD_FAILURE() << "reset for a badge"; });
    // One badge change for a key shown in two rows must emit dataChanged once per row, two here,
    // and never reset the model; both rows then report 7 through BadgeCountRole.
    m_store->setBadgeFromMain(Feed, 7);
    EXPECT_EQ(repainted.size(), 2);
    for (const QModelIndex &row : model.indexesForKey(Feed))
        EXPECT_EQ(row.data(SidebarItemModel::BadgeCountRole).toLongLong(), 7);
}

TEST_F(SidebarViewTest, aReloadKeepsSelectionAndExpansionAndStartsNothing)
{
    m_store->selectItem(Feed);
    ASSERT_EQ(m_delegate.selections, QStringList { Feed });
    // A store reload must restore the view's one selected row and the folder's expansion without a
    // second selection notice to the delegate, so the list still holds a single Feed.
    m_store->reloadData();
    EXPECT_EQ(m_delegate.selections, QStringList { Feed });
    EXPECT_EQ(m_viewOwner->selectedNode(), m_store->nodeForKey(Feed));
    ASSERT_EQ(m_viewOwner->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(
        m_viewOwner->selectionModel()->selectedRows().first().data(SidebarItemModel::NodeKeyRole),
        Feed);
    EXPECT_TRUE(m_viewOwner->isExpanded(m_viewOwner->itemModel()->indexesForKey(Folder).first()));
    EXPECT_TRUE(UserDefaults::standardUserDefaults()
                    .dictionaryForKey(QStringLiteral("sidebarexpanded"))
                    .contains(Folder));
}

TEST_F(SidebarViewTest, userExpansionWritesTheDefaultsAtOnce)
{
    const QModelIndex folder = m_viewOwner->itemModel()->indexesForKey(Folder).first();
    // A collapse made in the view reaches the defaults and the store at once, with no reload in
    // between; expanding again puts the key back into the defaults.
    m_viewOwner->collapse(folder);
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .dictionaryForKey(QStringLiteral("sidebarexpanded"))
                     .contains(Folder));
    EXPECT_FALSE(m_store->isItemExpanded(Folder));
    m_viewOwner->expand(folder);
    EXPECT_TRUE(UserDefaults::standardUserDefaults()
                    .dictionaryForKey(QStringLiteral("sidebarexpanded"))
                    .contains(Folder));
}

TEST_F(SidebarViewTest, aClickedRowSelectsInTheStore)
{
    const QList<QModelIndex> rows = m_viewOwner->itemModel()->indexesForKey(Feed);
    // Selecting the second of the two rows, the one inside the folder, still selects the feed's
    // node in the store and sends the delegate exactly one notice.
    m_viewOwner->selectionModel()->setCurrentIndex(rows.last(),
                                                   QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(m_store->selectedNode(), m_store->nodeForKey(Feed));
    EXPECT_EQ(m_delegate.selections, QStringList { Feed });
    // A type-1 header cannot be selected.
    EXPECT_FALSE(m_viewOwner->itemModel()->flags(m_viewOwner->itemModel()->index(0, 0))
                 & Qt::ItemIsSelectable);
}

} // namespace
} // namespace tavik

namespace tavik {
namespace {

// A second folder without the feed, as a drop target.
class SidebarDropTest : public SidebarViewTest
{
protected:
    void SetUp() override
    {
        SidebarViewTest::SetUp();
        // Other is a second folder under FOLDERS holding a different feed, so the feed dragged
        // from the first folder is not in it yet and may be dropped there.
        m_store->addChild(QStringLiteral("3"), Other, QStringLiteral("Other"), {});
        m_store->addChild(Other, QStringLiteral("feed/http://b.example/"), QStringLiteral("B"), {});
        m_window.setCentralWidget(new QWidget);
        // m_viewOwner owns the view, but the window's central widget becomes its parent. TearDown
        // takes it out again, because the window is a member of the derived class and is destroyed
        // first. Without that, the window would delete the view as its child, and the unique_ptr
        // would then delete it a second time.
        m_viewOwner->setParent(m_window.centralWidget());
        // m_data takes over the returned drag data; the fatal check ends SetUp when the feed gives
        // none.
        m_data.reset(drops().mimeDataFor(m_store->nodeForKey(Feed)));
        ASSERT_TRUE(m_data);
    }
    void TearDown() override { m_viewOwner->setParent(nullptr); }

    SidebarDragDrop &drops() { return m_viewOwner->dragDrop(); }
    int operationOn(const QString &key, const QObject *source)
    {
        // Asks validate about the feed's drag data dropped on key's node with -1, as every drop
        // here is, and keeps only the operation.
        return drops().validate(*m_data, source, m_store->nodeForKey(key), -1).operation;
    }

    static inline const QString Other = QStringLiteral("user/-/label/Other");
    QMainWindow m_window;
    std::unique_ptr<QMimeData> m_data;
};

TEST_F(SidebarDropTest, aFeedDropIsTakenOnlyFromOurViewsAndWithAHandler)
{
    QList<std::pair<QString, QString>> moved;
    const QObject *ours = m_viewOwner.get();
    // Nothing handles drops yet: every drop is refused.
    EXPECT_EQ(operationOn(Other, ours), SidebarDropRules::None);

    SidebarDropHandlers handlers;
    handlers.manageSubscriptionDrop
        = [&](const SidebarNodePtr &target, const SidebarNodePtr &dragged) {
              moved.append({ target->nodeKey(), dragged->nodeKey() });
          };
    drops().setHandlers(handlers);
    // With a handler set, the same drop on Other is now allowed as a Copy.
    EXPECT_EQ(operationOn(Other, ours), SidebarDropRules::Copy);
    // The folder that holds the feed already refuses it.
    EXPECT_EQ(operationOn(Folder, ours), SidebarDropRules::None);
    // A drag from elsewhere (no source: another process) or from a window of
    // ours that is not this one is refused.
    QWidget stranger;
    EXPECT_EQ(operationOn(Other, nullptr), SidebarDropRules::None);
    EXPECT_EQ(operationOn(Other, &stranger), SidebarDropRules::None);
    // Data that names another row than the one dragged is refused.
    QMimeData forged;
    forged.setData(SidebarDragDrop::NodeMimeType, "feed/http://b.example/");
    EXPECT_EQ(drops().validate(forged, ours, m_store->nodeForKey(Other), -1).operation,
              SidebarDropRules::None);

    // accept calls the handler only for a drop validate allows. The drop on Other calls it once
    // with (Other, Feed). The drop on Folder returns false and calls nothing, so moved ends with
    // one pair.
    EXPECT_TRUE(drops().accept(*m_data, ours, m_store->nodeForKey(Other), -1));
    EXPECT_FALSE(drops().accept(*m_data, ours, m_store->nodeForKey(Folder), -1));
    EXPECT_EQ(moved, (QList<std::pair<QString, QString>> { { Other, Feed } }));
}

TEST_F(SidebarDropTest, aFeedRowOnlyIsDragged)
{
    // Only feed rows make drag data: a folder row and a null node both give none.
    EXPECT_EQ(drops().mimeDataFor(m_store->nodeForKey(Folder)), nullptr);
    EXPECT_EQ(drops().mimeDataFor(nullptr), nullptr);
}

TEST_F(SidebarDropTest, aDragOutOfTheWindowLeavesTheNearestFolderAbove)
{
    QList<QString> left;
    SidebarDropHandlers handlers;
    handlers.manageSubscriptionDropOutside
        = [&](const SidebarNodePtr &folder, const SidebarNodePtr &) {
              left.append(folder->nodeKey());
          };
    drops().setHandlers(handlers);
    const SidebarNodePtr feed = m_store->nodeForKey(Feed);
    // The row handed over is the one just below the folder's row, rowForKey(Folder) + 1, and the
    // handler is given Folder as the folder found above it.
    drops().dragEndedOutside(feed, m_store->rowForKey(Folder) + 1);
    EXPECT_EQ(left, QList<QString> { Folder });
    // The first row has nothing above it.
    drops().dragEndedOutside(feed, 0);
    EXPECT_EQ(left.size(), 1);
}

} // namespace
} // namespace tavik
