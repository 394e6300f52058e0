#pragma once

#include "data/records/Article.h"
#include "reading/ArticleListStatements.h"
#include "reading/PhotoLinks.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>

namespace tavik {

class ArticleListModel;
class ArticleListServices;
class ArticleListShellPort;
struct ArticlePage;

// Fills the article list from the store: the first page of the selected
// stream, the next pages as the user scrolls, the older items of an exhausted
// stream from the service, and the search results.
//
// Every list load (a stream's first page, a search) begins a generation; its
// pages, search results and fetch results carry the generation's number, and
// the main-thread hand-off drops what belongs to a list the user has left. The
// page in flight, the exhausted flag and the paging cursor belong to the
// generation, so a late worker of an old list neither blocks nor releases the
// new list's paging.
//
// The operations that run on workers (buttonPres, loadMoreItems,
// searchListOpen, searchForArticles) block on main-thread hand-offs; the
// others run on the main thread.
class ArticleListController
{
public:
    ArticleListController(ArticleListModel &model, ArticleListShellPort &shell,
                          std::shared_ptr<ArticleListServices> services);
    ~ArticleListController();
    ArticleListController(const ArticleListController &) = delete;
    ArticleListController &operator=(const ArticleListController &) = delete;

    // Any thread (the sidebar runs it on a worker; a sort change on main):
    // empties the list and lists the first page of the current stream.
    void buttonPres();

    // Main thread: the paging trigger. When the list holds articles, no page is
    // in flight, the stream is not exhausted and the last loaded article has a
    // continuation token, hands the token to the reader client and starts
    // loadMoreItems on a worker. Answers whether it started one.
    bool loadMoreItemsIfNeeded();
    // Whether loadMoreItemsIfNeeded() would start a page now.
    bool canLoadMoreItems() const;

    // Main thread: the list of no row, once the row it showed is gone (its
    // feed unsubscribed from): empty, and what is still on its way for the
    // list it showed (a page, older items, search results) is dropped.
    void clearList();

    // Main thread: the search field's action.
    void searchStringChanged();
    // Any thread: empties the list and searches for the field's text.
    void searchListOpen();

    // Main thread: the array-controller operations the rest of the program
    // uses. Articles already listed (by postID) are not added again.
    void setObjectsToArticlesArrayController(const QList<ArticlePtr> &articles);
    void addObjectsToArticlesArrayController(const QList<ArticlePtr> &articles);
    void addObjectsToArticlesArrayControllerScrollTo(const QList<ArticlePtr> &articles,
                                                     const ArticlePtr &scrollTo);
    void removeObjectsFromArticlesArrayController(const QList<ArticlePtr> &articles);
    void removeAllObjectsFromArticlesArrayController();
    void setFilterForArrayController(std::function<bool(const Article &)> predicate);

    // Main thread: selects the next (tag 1) or previous row.
    void moveInArticleTable(int tag);

    // Any thread: the first page is being built, or the engine is updating
    // the unread counts.
    bool isLoadingArticles() const;
    // Main thread: the current generation's flags.
    bool loadingmoreitems() const;
    bool hasNoMoreItems() const;
    quint64 generation() const;

    // Waits (spinning the main thread's events) until no worker of this
    // controller runs; for the owner's teardown and for tests.
    void waitForWorkers() const;
    // For the owner's teardown: no worker starts any more (the events served
    // while the engine shuts down may ask for a page), and those running end.
    void stopWorkers();

private:
    struct Generation;
    struct PageRequest;

    // Main thread.
    std::shared_ptr<PageRequest> beginGeneration(const QString &streamId);
    bool isCurrent(quint64 generation) const;
    // Appends the rows not yet listed and moves the cursor past the page;
    // false (and nothing done) for a stale generation.
    bool handOverPage(quint64 generation, const ArticlePage &page);

    // Workers.
    void loadMoreItems(const PageRequest &request);
    // Ends the generation's older-rows load, on the main thread.
    void endLoadingMore(quint64 generation);
    // Asks the service for the stream's older items and lists what arrived.
    void fetchOlderItems(const PageRequest &request, qsizetype loadedRows);
    ArticlePage readNextPage(const PageRequest &request) const;
    void searchForArticles(const QString &text, quint64 generation);
    bool startWorker(const char *name, std::function<void()> work);

    ArticleListModel &m_model;
    ArticleListShellPort &m_shell;
    std::shared_ptr<ArticleListServices> m_services;
    PhotoLinks m_photoLinks;
    std::unique_ptr<Generation> m_generation; // main thread
    std::atomic<quint64> m_generationCounter { 0 };
    std::atomic<bool> m_isLoadingArticles { false };
    std::shared_ptr<std::atomic<int>> m_runningWorkers;
    std::atomic<bool> m_stopped { false };
};

} // namespace tavik
