#include "tests/reading/ListControllerFixture.h"

using namespace tavik;
using tavik::test::ListController;
using tavik::test::spinUntil;

TEST_F(ListController, pagesUntilTheStoreEndsThenFetchesOnceWithLoadedRowsPlus100)
{
    addFeedArticles(QStringLiteral("feed/A"), 30);
    shell.feed = QStringLiteral("feed/A");
    controller->buttonPres();
    EXPECT_EQ(model.content().size(), 25);
    pageOnce();
    EXPECT_EQ(model.content().size(), 30);
    EXPECT_TRUE(services->fetches.isEmpty());

    // The store has no more rows: one fetch, and the re-read finds nothing,
    // so the list stays exhausted instead of asking again.
    pageOnce();
    EXPECT_EQ(services->fetches, QStringList { QStringLiteral("0|s=feed%2FA&|130|NO|4") });
    EXPECT_TRUE(controller->hasNoMoreItems());
    EXPECT_FALSE(controller->canLoadMoreItems());
    EXPECT_TRUE(shell.cachingStates.contains(QStringLiteral("Checking feeds")));
    EXPECT_EQ(shell.cachingStates.last(), QString());

    // Selecting the stream again begins afresh.
    controller->buttonPres();
    EXPECT_FALSE(controller->hasNoMoreItems());
    EXPECT_EQ(model.content().size(), 25);
}

TEST_F(ListController, aFetchThatStoredRowsListsThemAndKeepsPaging)
{
    addFeedArticles(QStringLiteral("feed/A"), 25);
    shell.feed = QStringLiteral("feed/A");
    services->onFetch = [this] { addFeedArticles(QStringLiteral("feed/A"), 10, 25); };
    controller->buttonPres();
    pageOnce();
    EXPECT_EQ(services->fetches.size(), 1);
    EXPECT_EQ(model.content().size(), 35);
    EXPECT_FALSE(controller->hasNoMoreItems());
}

TEST_F(ListController, aFailedFetchLeavesTheListExhausted)
{
    addFeedArticles(QStringLiteral("feed/A"), 3);
    shell.feed = QStringLiteral("feed/A");
    services->fetchSucceeds = false;
    controller->buttonPres();
    pageOnce();
    EXPECT_EQ(model.content().size(), 3);
    EXPECT_TRUE(controller->hasNoMoreItems());
}

TEST_F(ListController, streamsWhoseItemsTheIdQueryCannotReachAreNeverFetched)
{
    shell.feed = StreamIds::PeopleYouFollow;
    insertArticle({ { "postID", "f1" }, { "broadcastFriends", 1 }, { "published", 1 } });
    controller->buttonPres();
    pageOnce();
    EXPECT_TRUE(services->fetches.isEmpty());
    EXPECT_FALSE(controller->hasNoMoreItems());
}

TEST_F(ListController, rowsAlreadyListedAreNotListedAgain)
{
    addFeedArticles(QStringLiteral("feed/A"), 30);
    shell.feed = QStringLiteral("feed/A");
    controller->buttonPres();
    // The engine appends an article the next page also holds.
    ArticlePtr early = Article::create();
    early->setPostID(QStringLiteral("feed/A-027"));
    early->setContid(QStringLiteral("C1"));
    controller->addObjectsToArticlesArrayController({ early, early });
    EXPECT_EQ(model.content().size(), 26);
    pageOnce();
    EXPECT_EQ(model.content().size(), 30);
}

// The engine stores "" when the reply that delivered an item had no
// continuation, which is the usual case: such a row still pages, or no list
// would ever reach its older items. Only an article that never came from the
// store carries no token.
TEST_F(ListController, storedRowsPageWhateverTheirTokenSearchResultsNever)
{
    const QVariant tokens[] = { QStringLiteral("C1"), QStringLiteral(""), QVariant() };
    for (const QVariant &token : tokens) {
        SCOPED_TRACE(token.isNull() ? "NULL" : token.toString().toStdString());
        ASSERT_TRUE(
            SQLiteWrapper::sharedManager().executeUpdate(QStringLiteral("DELETE FROM articles")));
        insertArticle({ { "postID", "x" }, { "sourceID", "feed/A" }, { "contid", token } });
        shell.feed = QStringLiteral("feed/A");
        controller->buttonPres();
        ASSERT_EQ(model.content().size(), 1);
        EXPECT_TRUE(controller->canLoadMoreItems());
    }

    shell.searchText = QStringLiteral("query");
    services->releaseSearch.release();
    controller->searchListOpen();
    controller->waitForWorkers();
    ASSERT_EQ(model.content().size(), 1);
    EXPECT_FALSE(controller->loadMoreItemsIfNeeded());
}

// A page that arrives after the user chose another list is dropped, and its
// worker neither blocks nor releases the new list's paging.
TEST_F(ListController, aStaleFetchResultIsDroppedAndLeavesTheNewListsPagingAlone)
{
    addFeedArticles(QStringLiteral("feed/A"), 2);
    addFeedArticles(QStringLiteral("feed/B"), 30);
    shell.feed = QStringLiteral("feed/A");
    controller->buttonPres();
    QSemaphore inFetch, leaveFetch;
    services->onFetch = [&] {
        inFetch.release();
        leaveFetch.acquire();
        addFeedArticles(QStringLiteral("feed/A"), 5, 2);
    };
    ASSERT_TRUE(controller->loadMoreItemsIfNeeded());
    ASSERT_TRUE(spinUntil([&] { return inFetch.tryAcquire(); }));

    // Meanwhile the user selects feed/B.
    shell.feed = QStringLiteral("feed/B");
    controller->buttonPres();
    EXPECT_EQ(model.content().size(), 25);
    EXPECT_FALSE(controller->loadingmoreitems());
    EXPECT_TRUE(controller->canLoadMoreItems());

    leaveFetch.release();
    controller->waitForWorkers();
    for (const ArticlePtr &article : model.content())
        EXPECT_TRUE(article->sourceID() == QStringLiteral("feed/B"))
            << article->postID().toStdString();
    EXPECT_FALSE(controller->hasNoMoreItems());
    pageOnce();
    EXPECT_EQ(model.content().size(), 30);
}

TEST_F(ListController, searchResultsForALeftSearchAreDropped)
{
    addFeedArticles(QStringLiteral("feed/A"), 3);
    shell.searchText = QStringLiteral("query");
    controller->searchListOpen();
    ASSERT_TRUE(spinUntil([&] { return services->searchStarted.tryAcquire(); }));
    EXPECT_EQ(shell.feed, StreamIds::Search);

    shell.feed = QStringLiteral("feed/A");
    controller->buttonPres();
    services->releaseSearch.release();
    controller->waitForWorkers();
    EXPECT_EQ(model.content().size(), 3);
    EXPECT_EQ(model.content().first()->sourceID(), QStringLiteral("feed/A"));
}

TEST_F(ListController, aSearchListsItsResults)
{
    shell.searchText = QStringLiteral("query");
    services->releaseSearch.release();
    controller->searchListOpen();
    controller->waitForWorkers();
    ASSERT_EQ(model.content().size(), 1);
    EXPECT_EQ(model.content().first()->postID(), QStringLiteral("s1"));

    // An empty search text clears the list and starts nothing.
    shell.searchText.clear();
    controller->searchListOpen();
    EXPECT_TRUE(model.content().isEmpty());
    EXPECT_EQ(services->searchStarted.available(), 1);
}

// At the window's teardown the engine's shutdown serves events, among them
// the view's request for a page: once the list's workers are stopped, none
// starts, or it would report to an engine that is gone.
TEST_F(ListController, onceItsWorkersAreStoppedNoPageIsAskedFor)
{
    addFeedArticles(QStringLiteral("feed/A"), 30);
    shell.feed = QStringLiteral("feed/A");
    controller->buttonPres();
    ASSERT_TRUE(controller->canLoadMoreItems());
    controller->stopWorkers();
    EXPECT_FALSE(controller->loadMoreItemsIfNeeded());
    EXPECT_FALSE(controller->loadingmoreitems());
    EXPECT_TRUE(services->fetches.isEmpty());
}
