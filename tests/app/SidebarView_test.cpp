#include "app/SidebarItemModel.h"
#include "app/SidebarView.h"
#include "platform/UserDefaults.h"
#include "sync/Sidebar.h"
#include "tests/common/TestSupport.h"

#include <QTreeView>
#include <gtest/gtest.h>

namespace tavik {
namespace {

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
        for (const char *key : { "1", "2", "3", "4" })
            m_store->addSection(QString::fromLatin1(key), QString::fromLatin1(key));
        m_store->addChild(QStringLiteral("2"), Feed, QStringLiteral("A feed"), {});
        m_store->addChild(QStringLiteral("3"), Folder, QStringLiteral("Folder"), {});
        m_store->addChild(Folder, Feed, QStringLiteral("ignored"), {});
        m_viewOwner->reloadData();
        for (const char *key : { "2", "3" })
            m_store->expandItem(QString::fromLatin1(key));
        m_store->expandItem(Folder);
    }

    static inline const QString Feed = QStringLiteral("feed/http://a.example/");
    static inline const QString Folder = QStringLiteral("user/-/label/Folder");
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
    m_store->setBadgeFromMain(Feed, 7);
    EXPECT_EQ(repainted.size(), 2);
    for (const QModelIndex &row : model.indexesForKey(Feed))
        EXPECT_EQ(row.data(SidebarItemModel::BadgeCountRole).toLongLong(), 7);
}

TEST_F(SidebarViewTest, aReloadKeepsSelectionAndExpansionAndStartsNothing)
{
    m_store->selectItem(Feed);
    ASSERT_EQ(m_delegate.selections, QStringList { Feed });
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
