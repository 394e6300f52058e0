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
