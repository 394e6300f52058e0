/*
 * Test doubles and a fixture for the article list controller. FakeShell returns whatever feed and
 * search text the test sets, and records each caching-state text. FakeServices logs each
 * older-items fetch, can hold a search until released, and turns any ids into bare articles.
 * ListController builds the controller over its own model, the fake shell and a shared
 * FakeServices once the store is ready. It destroys the controller before the store is torn down.
 */
#pragma once

#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleListServices.h"
#include "reading/ArticleListShellPort.h"
#include "tests/common/TestSupport.h"
#include "tests/reading/ReadingStore.h"

#include <QMutex>
#include <QSemaphore>
#include <memory>

namespace tavik::test {

// The window's side of the article list, as a test sets it.
class FakeShell : public ArticleListShellPort
{
public:
    QString currentFeed() const override { return feed; }
    void setCurrentFeed(const QString &streamId) override { feed = streamId; }
    QSet<QString> allTags() const override { return {}; }
    QString selectedNodeKey() const override { return feed; }
    bool isUpdatingUnreadCount() const override { return false; }
    // Appends under the mutex, so a test reading cachingStates should take the same lock.
    void setCachingState(const QString &text) override
    {
        QMutexLocker locker(&mutex);
        cachingStates.append(text);
    }
    void selectArticlesTab() override { }
    void hideLikers() override { }
    void scrollRowToVisible(qsizetype) override { }
    QString searchFieldText() const override { return searchText; }
    void deselectAllSidebarRows() override { }
    bool canSelectSidebarItem(const QString &) override { return false; }
    void selectSidebarItem(const QString &) override { }

    QString feed;
    QString searchText;
    QMutex mutex;
    QStringList cachingStates;
};

// The service side: counts the older-items fetches, runs `onFetch` inside
// one (to store rows as the engine would), and can hold a search until told.
class FakeServices : public ArticleListServices
{
public:
    void setContid(const QString &) override { }
    // Signals searchStarted, then blocks until the test releases releaseSearch, so a test can act
    // while a search is in flight. Every search then yields the single id "s1".
    QStringList searchItemIds(const QString &) override
    {
        searchStarted.release();
        releaseSearch.acquire();
        return { QStringLiteral("s1") };
    }
    QList<ArticlePtr> itemDetails(const QStringList &ids) override
    {
        QList<ArticlePtr> articles;
        for (const QString &id : ids) {
            ArticlePtr article = Article::create();
            article->setPostID(id);
            articles.append(article);
        }
        return articles;
    }
    // Each fetch as "since|streams|number|updateTimestamp (YES/NO)|initial".
    bool loadAllIDsFromGoogleSince(const QString &since, const QString &streams,
                                   const QString &number, bool updateTimestamp,
                                   int initial) override
    {
        // The fetch is logged and onFetch runs while this non-recursive mutex is held. onFetch
        // must therefore not lock mutex again, or it deadlocks.
        QMutexLocker locker(&mutex);
        fetches.append(QStringList { since, streams, number,
                                     updateTimestamp ? QStringLiteral("YES") : QStringLiteral("NO"),
                                     QString::number(initial) }
                           .join(QLatin1Char('|')));
        if (onFetch)
            onFetch();
        // fetchSucceeds lets a test make every fetch report failure while still being logged.
        return fetchSucceeds;
    }
    void loadArticlesForNonFetchedIDs(int) override { }

    QMutex mutex;
    QStringList fetches;
    std::function<void()> onFetch;
    bool fetchSucceeds = true;
    QSemaphore searchStarted;
    QSemaphore releaseSearch;
};

// The article list controller over a store of the test's own, with the
// window and the service faked.
class ListController : public ReadingStoreTest
{
protected:
    void SetUp() override
    {
        ReadingStoreTest::SetUp();
        services = std::make_shared<FakeServices>();
        // The controller is given the fixture's own model and shell members and shares ownership
        // of services.
        controller = std::make_unique<ArticleListController>(model, shell, services);
    }
    void TearDown() override
    {
        // Reset before the base TearDown, so the controller is gone before the store it reads is
        // torn down.
        controller.reset();
        ReadingStoreTest::TearDown();
    }

    // Row ids are "<feed>-NNN", zero-padded to three digits, and published falls as the index
    // rises, so later ids sort as older. Example: feed "f", firstId 2, count 2 gives f-002
    // (published 9998) and f-003 (9997).
    void addFeedArticles(const QString &feed, int count, int firstId = 0)
    {
        for (int i = firstId; i < firstId + count; ++i)
            insertArticle(
                { { "postID", QStringLiteral("%1-%2").arg(feed).arg(i, 3, 10, QLatin1Char('0')) },
                  { "sourceID", feed },
                  { "published", 10000 - i } });
    }

    // The paging trigger, then the page's hand-off.
    void pageOnce()
    {
        // Fails unless a page load actually started. It then waits for the loading flag to clear
        // and for the workers to finish, so the page's rows are in place before the test checks
        // them.
        ASSERT_TRUE(controller->loadMoreItemsIfNeeded());
        ASSERT_TRUE(spinUntil([&] { return !controller->loadingmoreitems(); }));
        controller->waitForWorkers();
    }

    ArticleListModel model;
    FakeShell shell;
    std::shared_ptr<FakeServices> services;
    std::unique_ptr<ArticleListController> controller;
};

} // namespace tavik::test
