/*
 * Drives the article list through generations. beginGeneration replaces the Generation record and
 * gives workers a PageRequest copy of it. Each worker reads from the store off the main thread,
 * then hands its result over through MainThread::runSync, where anything tagged with a replaced
 * generation is dropped. Paging runs loadMoreItemsIfNeeded, then loadMoreItems, then
 * fetchOlderItems once the store has no further rows; search runs searchListOpen, then
 * searchForArticles. Running workers are counted in a shared atomic, so waitForWorkers and
 * stopWorkers can wait for them while still serving the main thread's events.
 */
#include "reading/ArticleListController.h"

#include "data/reader/ReaderEscaping.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleListServices.h"
#include "reading/ArticleListShellPort.h"
#include "reading/ArticleRows.h"
#include "reading/StreamKind.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

namespace tavik {

// The list as one load made it; replaced by the next load.
struct ArticleListController::Generation
{
    // Starts at 1 for generations made by beginGeneration, because the counter is incremented
    // before use; only the record built in the constructor has 0.
    quint64 number = 0;
    QString streamId;
    StreamKind kind = StreamKind::SingleFeed;
    SortClause sort;
    // Position after the last handed-over page that carried a valid cursor; default until then.
    PageCursor cursor;
    // True while a next page or older-items fetch is in flight; it blocks a second paging trigger.
    bool loadingMoreItems = false;
    // Set by clearList and at the start of an older-items fetch; cleared only when the fetch's
    // reread lists rows.
    bool hasNoMoreItems = false;
};

// What a worker needs of its list, taken on the main thread.
struct ArticleListController::PageRequest
{
    // Checked against the current generation at every main-thread hand-off.
    quint64 generation = 0;
    QString streamId;
    StreamKind kind = StreamKind::SingleFeed;
    SortClause sort;
    QString filter;
    PageCursor cursor;
};

namespace {

QString checkingFeedsText()
{
    return QCoreApplication::translate("ArticleList", "Checking feeds");
}

// The older-items fetch asks for this many ids beyond the loaded rows, so
// that one fetch refills several pages.
constexpr int OlderItemsMargin = 100;
// The pass code of the item-id operations for fetches of older items.
constexpr int OlderItemsPass = 4;

} // namespace

// The worker counter sits behind a shared_ptr so each worker lambda holds its own reference to it.
ArticleListController::ArticleListController(ArticleListModel &model, ArticleListShellPort &shell,
                                             std::shared_ptr<ArticleListServices> services)
    : m_model(model)
    , m_shell(shell)
    , m_services(std::move(services))
    , m_photoLinks(ReadingHosts::fromDefaults(UserDefaults::standardUserDefaults()))
    , m_generation(std::make_unique<Generation>())
    , m_runningWorkers(std::make_shared<std::atomic<int>>(0))
{ }

// Worker lambdas capture this, so destruction waits for every running one.
ArticleListController::~ArticleListController()
{
    waitForWorkers();
}

std::shared_ptr<ArticleListController::PageRequest>
ArticleListController::beginGeneration(const QString &streamId)
{
    // Stream kind and sort are fixed once per generation; the unread filter is read from the
    // defaults again for each request.
    auto generation = std::make_unique<Generation>();
    generation->number = ++m_generationCounter;
    generation->streamId = streamId;
    generation->kind = classifyStream(streamId, m_shell.allTags());
    generation->sort = SortClause::fromDefaults(UserDefaults::standardUserDefaults());
    m_generation = std::move(generation);
    auto request = std::make_shared<PageRequest>();
    request->generation = m_generation->number;
    request->streamId = m_generation->streamId;
    request->kind = m_generation->kind;
    request->sort = m_generation->sort;
    request->filter = unreadFilterFromDefaults(UserDefaults::standardUserDefaults());
    return request;
}

bool ArticleListController::isCurrent(quint64 generation) const
{
    return m_generation->number == generation;
}

// Example: generation 3 is current and a worker delivers a page for 2; false is returned and the
// list and cursor stay untouched.
bool ArticleListController::handOverPage(quint64 generation, const ArticlePage &page)
{
    if (!isCurrent(generation))
        return false;
    addObjectsToArticlesArrayController(page.articles);
    // A page whose rows were all listed already still moves the position.
    if (page.cursor.valid)
        m_generation->cursor = page.cursor;
    return true;
}

void ArticleListController::buttonPres()
{
    m_isLoadingArticles = true;
    std::shared_ptr<PageRequest> request;
    MainThread::runSync([&] {
        m_shell.selectArticlesTab();
        // With no selected node, the list is left as it was and no generation begins.
        if (m_shell.selectedNodeKey().isNull())
            return;
        request = beginGeneration(m_shell.currentFeed());
        m_model.removeAllObjects();
        m_shell.hideLikers();
    });
    if (!request) {
        m_isLoadingArticles = false;
        return;
    }
    // The first-page query runs on the calling thread, outside the main thread.
    const ArticlePage page = ArticleRows::runFirstPage(
        ArticleListStatements::firstPage(request->kind, request->streamId, request->sort,
                                         request->filter),
        request->sort, m_photoLinks);
    // The result is ignored: a page of a replaced generation is simply dropped.
    MainThread::runSync([&] { handOverPage(request->generation, page); });
    m_isLoadingArticles = false;
}

void ArticleListController::clearList()
{
    // A null stream id makes every in-flight request stale, and a later loadMoreItems for it reads
    // nothing.
    beginGeneration(QString());
    m_generation->hasNoMoreItems = true;
    m_model.removeAllObjects();
    m_shell.hideLikers();
}

bool ArticleListController::canLoadMoreItems() const
{
    const QList<ArticlePtr> &content = m_model.content();
    // A stored row always carries a token, "" when the reply that delivered
    // it had none (the item-contents reply usually has none): the store's end
    // is what starts the older-items fetch, so an empty token must page too.
    // Only an article that never came from the store (a search result) has
    // no token at all.
    return !content.isEmpty() && !m_generation->loadingMoreItems && !m_generation->hasNoMoreItems
        && !content.last()->contid().isNull();
}

bool ArticleListController::loadMoreItemsIfNeeded()
{
    if (!canLoadMoreItems())
        return false;
    // Set before the worker starts so a second trigger is refused; reset if the worker could not
    // start.
    m_generation->loadingMoreItems = true;
    PageRequest request;
    request.generation = m_generation->number;
    request.streamId = m_generation->streamId;
    request.kind = m_generation->kind;
    request.sort = m_generation->sort;
    request.filter = unreadFilterFromDefaults(UserDefaults::standardUserDefaults());
    request.cursor = m_generation->cursor;
    const QString contid = m_model.content().last()->contid();
    // The worker gets copies of the request and token, so it never reads m_generation, which only
    // the main thread touches.
    const bool started = startWorker("loadMoreItems", [this, request, contid] {
        m_services->setContid(contid);
        loadMoreItems(request);
    });
    if (!started)
        m_generation->loadingMoreItems = false;
    return started;
}

ArticlePage ArticleListController::readNextPage(const PageRequest &request) const
{
    return ArticleRows::runNextPage(ArticleListStatements::nextPage(request.kind, request.streamId,
                                                                    request.sort, request.filter,
                                                                    request.cursor),
                                    request.sort, m_photoLinks);
}

void ArticleListController::loadMoreItems(const PageRequest &request)
{
    // Three outcomes: rows arrived; no rows and the stream fetches older items, so the service is
    // asked; or nothing more to do.
    const bool hasStream = !request.streamId.isNull();
    const ArticlePage page = hasStream ? readNextPage(request) : ArticlePage {};
    const bool asksService
        = hasStream && page.articles.isEmpty() && fetchesOlderItems(request.streamId);
    // Stays -1 when the page was not handed over (no stream, or a stale generation), which
    // suppresses the service fetch.
    qsizetype loadedRows = -1;
    MainThread::runSync([&] {
        if (hasStream && handOverPage(request.generation, page))
            loadedRows = m_model.content().size();
        // The view looks for the last row once the new rows are laid out, a
        // later turn of the loop than this one: by then the list must take
        // the next page, or a list that still shows its last row never asks
        // again.
        if (!asksService)
            endLoadingMore(request.generation);
    });
    // A service fetch for a generation already replaced only ends loading; endLoadingMore ignores
    // it when stale too.
    if (asksService && loadedRows >= 0)
        fetchOlderItems(request, loadedRows);
    else if (asksService)
        MainThread::runSync([&] { endLoadingMore(request.generation); });
}

void ArticleListController::endLoadingMore(quint64 generation)
{
    if (isCurrent(generation))
        m_generation->loadingMoreItems = false;
}

void ArticleListController::fetchOlderItems(const PageRequest &request, qsizetype loadedRows)
{
    // Exhausted is set before fetching, so a failed or empty fetch leaves the stream exhausted
    // rather than retrying on every scroll.
    bool stillCurrent = false;
    MainThread::runSync([&] {
        stillCurrent = isCurrent(request.generation);
        if (stillCurrent)
            m_generation->hasNoMoreItems = true;
    });
    if (!stillCurrent)
        return;
    m_shell.setCachingState(checkingFeedsText());
    const QString streams
        = QStringLiteral("s=%1&").arg(ReaderEscaping::streamQueryValue(request.streamId));
    // Example: 250 loaded rows ask for 350 ids.
    const QString number = QString::number(loadedRows + OlderItemsMargin);
    // Only when the id fetch reports success are contents loaded for ids not yet fetched and the
    // store read once more.
    if (m_services->loadAllIDsFromGoogleSince(QStringLiteral("0"), streams, number, false,
                                              OlderItemsPass)) {
        m_services->loadArticlesForNonFetchedIDs(OlderItemsPass);
        m_shell.setCachingState(QString());
        // One read of what the fetch stored, never another fetch: a stream
        // the fetch added nothing to stays exhausted until it is selected
        // again, instead of asking the service over and over.
        PageRequest reread = request;
        // Pages handed over since the request was made may have moved the cursor; for a stale
        // generation the request's cursor stays and the result is dropped anyway.
        MainThread::runSync([&] {
            if (isCurrent(request.generation))
                reread.cursor = m_generation->cursor;
        });
        const ArticlePage page = readNextPage(reread);
        MainThread::runSync([&] {
            // Rows from the reread reopen paging; an empty reread keeps the stream exhausted.
            if (handOverPage(request.generation, page) && !page.articles.isEmpty())
                m_generation->hasNoMoreItems = false;
            endLoadingMore(request.generation);
        });
    } else {
        MainThread::runSync([&] { endLoadingMore(request.generation); });
    }
    // Cleared on every path that reached the fetch, including a failed one.
    m_shell.setCachingState(QString());
}

void ArticleListController::searchStringChanged()
{
    m_shell.deselectAllSidebarRows();
    if (m_shell.searchFieldText().isEmpty())
        return;
    // When the search row can be selected, selecting it is left to do the rest; otherwise the
    // search starts directly.
    if (m_shell.canSelectSidebarItem(StreamIds::Search))
        m_shell.selectSidebarItem(StreamIds::Search);
    else
        searchListOpen();
}

void ArticleListController::searchListOpen()
{
    QString text;
    quint64 generation = 0;
    MainThread::runSync([&] {
        text = m_shell.searchFieldText();
        // Beginning the search generation makes every paged load of the previous list stale.
        generation = beginGeneration(StreamIds::Search)->generation;
        m_model.removeAllObjects();
        m_model.setFilterPredicate(nullptr);
    });
    // With empty text the list stays emptied under the new generation and no worker starts.
    if (text.isEmpty() || generation == 0)
        return;
    startWorker("searchForArticles",
                [this, text, generation] { searchForArticles(text, generation); });
}

void ArticleListController::searchForArticles(const QString &text, quint64 generation)
{
    bool current = false;
    MainThread::runSync([&] {
        // Another load may have begun between searchListOpen and this worker, so the generation is
        // checked again before touching the shell.
        current = isCurrent(generation);
        if (current)
            m_shell.setCurrentFeed(StreamIds::Search);
    });
    if (!current)
        return;
    const QStringList ids = m_services->searchItemIds(text);
    // No ids leaves the list empty.
    if (ids.isEmpty())
        return;
    const QList<ArticlePtr> articles = m_services->itemDetails(ids);
    MainThread::runSync([&] {
        if (!isCurrent(generation))
            return;
        // The selection is cleared before the content is replaced.
        m_model.setSelectionIndexes({});
        setObjectsToArticlesArrayController(articles);
    });
}

void ArticleListController::setObjectsToArticlesArrayController(const QList<ArticlePtr> &articles)
{
    // Keeps the first article of each postID and drops nulls; for postIDs A, B, A the list gets A,
    // B.
    QList<ArticlePtr> unique;
    QSet<QString> seen;
    for (const ArticlePtr &article : articles) {
        if (article && !seen.contains(article->postID())) {
            seen.insert(article->postID());
            unique.append(article);
        }
    }
    m_model.setContent(unique);
}

void ArticleListController::addObjectsToArticlesArrayController(const QList<ArticlePtr> &articles)
{
    // Skips articles already in the model and repeats within this batch, so a page overlapping the
    // list adds only new rows.
    QList<ArticlePtr> fresh;
    QSet<QString> seen;
    for (const ArticlePtr &article : articles) {
        if (!article || m_model.containsPostID(article->postID())
            || seen.contains(article->postID()))
            continue;
        seen.insert(article->postID());
        fresh.append(article);
    }
    m_model.addObjects(fresh);
}

void ArticleListController::addObjectsToArticlesArrayControllerScrollTo(
    const QList<ArticlePtr> &articles, const ArticlePtr &scrollTo)
{
    addObjectsToArticlesArrayController(articles);
    // rowOf gives -1 for a null article or one the filter hides; then nothing scrolls.
    const qsizetype row = m_model.rowOf(scrollTo);
    if (row >= 0)
        m_shell.scrollRowToVisible(row);
}

void ArticleListController::removeObjectsFromArticlesArrayController(
    const QList<ArticlePtr> &articles)
{
    m_model.removeObjects(articles);
    // After removal, the first selected row, if any, is scrolled back into view.
    const qsizetype selected = m_model.selectedRow();
    if (selected >= 0)
        m_shell.scrollRowToVisible(selected);
}

void ArticleListController::removeAllObjectsFromArticlesArrayController()
{
    m_model.removeAllObjects();
}

void ArticleListController::setFilterForArrayController(
    std::function<bool(const Article &)> predicate)
{
    m_model.setFilterPredicate(std::move(predicate));
}

void ArticleListController::moveInArticleTable(int tag)
{
    // Tag 1 moves down and any other tag moves up; with no selection (row -1) tag 1 selects row 0
    // and an upward move gives -2, which is refused.
    const qsizetype row = m_model.selectedRow() + (tag == 1 ? 1 : -1);
    if (row < 0 || row >= m_model.count())
        return;
    m_model.setSelectionIndexes({ row });
    m_shell.scrollRowToVisible(row);
}

bool ArticleListController::isLoadingArticles() const
{
    // Also true while the shell updates the unread counts, not only while this controller builds a
    // first page.
    return m_isLoadingArticles || m_shell.isUpdatingUnreadCount();
}

bool ArticleListController::loadingmoreitems() const
{
    return m_generation->loadingMoreItems;
}

bool ArticleListController::hasNoMoreItems() const
{
    return m_generation->hasNoMoreItems;
}

quint64 ArticleListController::generation() const
{
    return m_generation->number;
}

bool ArticleListController::startWorker(const char *name, std::function<void()> work)
{
    if (m_stopped.load())
        return false;
    // Counted before the start, so waitForWorkers sees the worker before it runs; the count is
    // undone if the registry refuses.
    auto running = m_runningWorkers;
    ++*running;
    const bool started = ThreadRegistry::instance().startWorker(
        QString::fromLatin1(name), [running, work = std::move(work)] {
            work();
            --*running;
        });
    if (!started)
        --*running;
    return started;
}

void ArticleListController::stopWorkers()
{
    // Set first so that events served while waiting cannot start a new worker.
    m_stopped = true;
    waitForWorkers();
}

void ArticleListController::waitForWorkers() const
{
    // Workers wait for the main thread; serve it until they are done.
    while (*m_runningWorkers > 0) {
        // Workers block in runSync on the main thread, so on that thread events are processed to
        // let them finish; other threads just sleep.
        if (MainThread::isMainThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            QThread::msleep(5);
    }
}

} // namespace tavik
