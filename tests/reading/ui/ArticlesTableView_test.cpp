#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "tests/reading/ListControllerFixture.h"

#include <QHeaderView>
#include <QTest>

using namespace tavik;
using tavik::test::ListController;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

const QString Feed = QStringLiteral("feed/A");

} // namespace

// The list controller's paging as the view drives it: 30 rows stored, so the
// first page holds 25 and the second 5.
class ArticlesTableViewPaging : public ListController
{
protected:
    void SetUp() override
    {
        ListController::SetUp();
        addFeedArticles(Feed, 30);
        shell.feed = Feed;
        // The stream's older items cannot be had: paging ends with the store.
        services->fetchSucceeds = false;
        table = std::make_unique<ArticleTableModel>(model, controller.get());
        view = std::make_unique<ArticlesTableView>();
        view->setArticleModel(table.get());
        view->verticalHeader()->setDefaultSectionSize(20);
    }
    void TearDown() override
    {
        controller->waitForWorkers();
        view.reset();
        table.reset();
        ListController::TearDown();
    }

    void showWithHeight(int height)
    {
        view->resize(500, height);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void settle()
    {
        ASSERT_TRUE(spinUntil([&] { return !controller->loadingmoreitems(); }));
        controller->waitForWorkers();
        spinFor(200);
        ASSERT_FALSE(controller->loadingmoreitems());
    }

    std::unique_ptr<ArticleTableModel> table;
    std::unique_ptr<ArticlesTableView> view;
};

TEST_F(ArticlesTableViewPaging, theNextPageComesOnlyWhenTheLastRowShows)
{
    showWithHeight(200); // about 8 rows: the first page overflows the list
    controller->buttonPres();
    settle();
    EXPECT_EQ(model.content().size(), 25);
    EXPECT_TRUE(services->fetches.isEmpty());

    // The selection stays on its article while the page is added.
    view->selectRow(2);
    const ArticlePtr selected = model.arrangedObjectAt(2);
    ASSERT_EQ(model.selectedObjects(), QList<ArticlePtr> { selected });

    view->scrollToBottom();
    ASSERT_TRUE(spinUntil([&] { return model.content().size() == 30; }));
    settle();
    EXPECT_EQ(model.selectedObjects(), QList<ArticlePtr> { selected });
    EXPECT_EQ(view->selectionModel()->selectedRows().value(0).row(), model.rowOf(selected));
}

TEST_F(ArticlesTableViewPaging, aFirstPageThatFitsTheListAsksForTheNextAtOnce)
{
    showWithHeight(800); // room for every row
    controller->buttonPres();
    // The last row still shows after the second page, so the list asks once
    // more, finds the store's end, and the failed older-items fetch ends the
    // paging.
    ASSERT_TRUE(
        spinUntil([&] { return controller->hasNoMoreItems() && !controller->loadingmoreitems(); }));
    controller->waitForWorkers();
    EXPECT_EQ(model.content().size(), 30);
    EXPECT_EQ(services->fetches.size(), 1);
    EXPECT_TRUE(controller->hasNoMoreItems());
    EXPECT_FALSE(table->canFetchMore({}));
}

namespace {

ArticlePtr titled(const QString &title)
{
    ArticlePtr article = Article::createDetached();
    article->setPostID(QStringLiteral("tag:google.com,2005:reader/item/") + title);
    article->setTitle(title);
    return article;
}

class ArticlesTableViewRows : public testing::Test
{
protected:
    void SetUp() override
    {
        list.setSortDescriptor({ QStringLiteral("title"), true });
        list.setContent({ titled("c"), titled("a"), titled("d"), titled("b") });
        table = std::make_unique<ArticleTableModel>(list, nullptr);
        view = std::make_unique<ArticlesTableView>();
        view->setArticleModel(table.get());
        view->resize(600, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void clickHeader(int column)
    {
        QHeaderView *header = view->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    ArticleListModel list;
    std::unique_ptr<ArticleTableModel> table;
    std::unique_ptr<ArticlesTableView> view;
};

} // namespace

// A header click asks for the Sort By rule of its column and leaves the
// rows as the list has them; the indicator shows the list's sort, whoever
// set it.
TEST_F(ArticlesTableViewRows, headerClicksAskForTheColumnsSortAndTheIndicatorFollowsTheList)
{
    QList<int> asked;
    QObject::connect(view.get(), &ArticlesTableView::sortColumnClicked,
                     [&](int tag) { asked.append(tag); });
    QHeaderView *header = view->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Title));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    const struct
    {
        ArticleTableModel::Column column;
        int tag;
    } clicks[] = {
        { ArticleTableModel::Date, 7 },       { ArticleTableModel::Subscription, 9 },
        { ArticleTableModel::Enclosures, 5 }, { ArticleTableModel::Unread, 1 },
        { ArticleTableModel::Title, 6 },
    };
    for (const auto &click : clicks) {
        asked.clear();
        clickHeader(int(click.column));
        EXPECT_EQ(asked, QList<int> { click.tag }) << int(click.column);
        // Only the list's sort moves the indicator and the rows.
        EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Title));
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(table->articleAt(0)->title(), QStringLiteral("a"));
    }

    list.setSortDescriptor({ QStringLiteral("updated"), false });
    EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Date));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    list.setSortDescriptor({ QStringLiteral("feed"), true });
    EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Subscription));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// Several rows may be selected; the list's first selected object is the
// top row of them, and an arrow key leaves one row selected.
TEST_F(ArticlesTableViewRows, rowsSelectTogetherAndAnArrowKeyLeavesOne)
{
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(table->index(2, int(ArticleTableModel::Title))).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(table->index(0, int(ArticleTableModel::Title))).center());
    ASSERT_EQ(list.selectionIndexes(), (QList<qsizetype> { 0, 1, 2 }));
    EXPECT_EQ(list.selectedObjects().first()->title(), QStringLiteral("a"));

    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(list.selectionIndexes().size(), 1);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(list.selectionIndexes().size(), 1);
}
