#pragma once

#include "app/desktop/DefaultReader.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/window/MainWindowController.h"
#include "data/reader/AuthSheetPort.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/PreviewWebview.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "tests/app/ReaderStandInTest.h"
#include "tests/common/TestSupport.h"
#include "tools/ReaderAccount.h"
#include "tools/ReaderService.h"
#include "tools/TestHttpServer.h"

#include <QByteArray>
#include <QMainWindow>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace tavik {

using test::spinUntil;

// A sheet that fails as a user closing it does, and counts its openings.
class RefusingSheet : public AuthSheetPort
{
public:
    void beginSheet(const AuthSheetRequest &, Completion completion) override
    {
        ++opened;
        MainThread::post([completion] {
            completion(nullptr, Error(QStringLiteral("com.google.GTMOAuth2"), -1000));
        });
    }
    int opened = 0;
};

// The refresh passes fired by the end of a cycle or by Reload. A fired pass
// begins on the refresh timer's thread a moment after the firing, and the
// engine rests in between: a wait for the engine's rest alone may end
// before the pass has begun. Every pass asks the service for the unread
// counts while it keeps the engine busy, so the pass has run once that
// request has come in after the firing and the engine rests again. The
// firing is seen ahead of the engine's own observers, which are added with
// the window; the service's request log must not be cleared meanwhile.
class FiredRefreshes
{
public:
    explicit FiredRefreshes(ReaderService &service)
        : m_service(service)
        , m_token(NotificationCenter::defaultCenter().addObserver(
              QStringLiteral("fireunreadtimer"), {}, [this](const Notification &) {
                  m_askedBefore = m_service.requests(UnreadCounts).size();
                  ++m_fired;
              }))
    { }
    ~FiredRefreshes() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    FiredRefreshes(const FiredRefreshes &) = delete;
    FiredRefreshes &operator=(const FiredRefreshes &) = delete;

    int fired() const { return m_fired; }
    // Whether a pass fired after the first `firedBefore` firings has asked
    // the service.
    bool askedSince(int firedBefore) const
    {
        return m_fired > firedBefore && m_service.requests(UnreadCounts).size() > m_askedBefore;
    }

private:
    static constexpr const char *UnreadCounts = "/reader/api/0/unread-count";
    ReaderService &m_service;
    std::atomic<int> m_fired { 0 };
    std::atomic<qsizetype> m_askedBefore { 0 };
    const NotificationCenter::ObserverToken m_token;
};

class MainWindowTest : public test::ReaderStandInTest
{
protected:
    void SetUp() override
    {
        m_refreshes = std::make_unique<FiredRefreshes>(m_service);
        ReaderStandInTest::SetUp();
    }

    void TearDown() override
    {
        // A subscription's workers use the engine until they end. A window
        // that quit has stopped and joined them, and a pass it cut short
        // never comes to rest: there is nothing to wait for.
        if (m_controller && m_quits == 0)
            spinUntil(
                [this] {
                    return m_controller->engine().isIdle()
                        && (!m_controller->subscriptions()
                            || m_controller->subscriptions()->isIdle());
                },
                60000);
        m_controller.reset();
        m_refreshes.reset();
        ReaderStandInTest::TearDown();
        // A test's quit stopped the program's threads; the next window in
        // this process starts its own.
        MainThread::resetQuittingForTests();
        ThreadRegistry::instance().resumeForTests();
    }

    MainWindowController::Options options()
    {
        MainWindowController::Options options;
        options.launchModifiers = [] { return Qt::KeyboardModifiers(); };
        options.quit = [this] { ++m_quits; };
        options.launchDetached = [this](const QString &program) {
            m_launched.append(program);
            return true;
        };
        options.openUrl = [this](const QUrl &url) { m_opened.append(url); };
        options.installFileLogger = false;
        // The desktop already takes feed links to us: no prompt over the window.
        options.defaultReader = std::make_shared<DefaultReader>(
            [](const QStringList &) { return std::optional<QString>(DefaultReader::DesktopId); });
        return options;
    }

    // The window with the sign-in sheet refused at once and no timers.
    void openWithoutSignIn()
    {
        MainWindowController::Options refusing = options();
        refusing.authSheet = std::make_shared<RefusingSheet>();
        refusing.startTimerThreads = false;
        m_controller = std::make_unique<MainWindowController>(refusing);
    }

    // A page titled "A tab" at "/page".
    static bool servePage(TestHttpServer &pages)
    {
        pages.route(
            "GET", "/page",
            TestHttpResponse::text(200, "<title>A tab</title>", "text/html; charset=utf-8"));
        return pages.start();
    }

    // Until the first cycle of the window has ended, with the timers running
    // the refresh pass its end fires has run too, and the engine rests.
    // `firedBefore`: the firings before the window started.
    void waitForTheFirstCycle(int firedBefore, bool timersRun)
    {
        ASSERT_TRUE(spinUntil(
            [this] {
                return !m_controller->engine().fullCacheCycle().isRunning()
                    && single(QStringLiteral("select count(*) from articles")).toInt() > 0;
            },
            90000));
        if (timersRun) {
            ASSERT_TRUE(
                spinUntil([&] { return m_refreshes->askedSince(firedBefore); }, 60000));
        }
        ASSERT_TRUE(spinUntil([this] { return m_controller->engine().isIdle(); }, 60000));
    }

    // A first start through the sheet, until the first cycle has ended and
    // the engine rests; `atStart` sees the window before the sheet's answer.
    void signInAndSync(MainWindowController::Options startOptions,
                       const std::function<void()> &atStart = {})
    {
        const bool timersRun = startOptions.startTimerThreads;
        const int firedBefore = m_refreshes->fired();
        m_controller = std::make_unique<MainWindowController>(std::move(startOptions));
        m_controller->theWindow()->resize(1200, 800);
        if (atStart)
            atStart();
        ASSERT_NO_FATAL_FAILURE(waitForTheFirstCycle(firedBefore, timersRun));
        // The engine selects the saved row a moment after each tree build;
        // a test's own selection comes after that.
        ASSERT_TRUE(
            spinUntil([this] { return !m_controller->selectedNodeKey().isEmpty(); }, 30000));
        spinUntil([] { return false; }, 1000);
    }

    // A new window on the store the last one left, once its start has come
    // to rest: each start's cycle fires a refresh pass as it ends, and the
    // window is checked once that has run.
    void openWindowAgain()
    {
        const int firedBefore = m_refreshes->fired();
        m_controller = std::make_unique<MainWindowController>(options());
        m_controller->theWindow()->resize(1200, 800);
        ASSERT_NO_FATAL_FAILURE(waitForTheFirstCycle(firedBefore, true));
        ASSERT_TRUE(
            spinUntil([this] { return !m_controller->selectedNodeKey().isEmpty(); }, 60000));
    }

    // The same with a tray item the test holds.
    template<class Tray>
    void signInAndSyncWithTray(Tray *&tray, const std::function<void()> &atStart = {})
    {
        MainWindowController::Options startOptions = options();
        startOptions.makeStatusItem = [&tray] {
            auto item = std::make_unique<Tray>();
            tray = item.get();
            return item;
        };
        ASSERT_NO_FATAL_FAILURE(signInAndSync(std::move(startOptions), atStart));
        ASSERT_NE(tray, nullptr);
    }

    // The feed with the most stored articles.
    static QString largestFeed()
    {
        return single(QStringLiteral("select sourceID from articles where sourceID like 'feed/%' "
                                     "group by sourceID order by count(*) desc, sourceID limit 1"));
    }

    int unreadAtService(const QString &stream)
    {
        int count = 0;
        m_service.withState(
            [&](ReaderServiceState &state) { count = state.account->unreadCount(stream); });
        return count;
    }

    // The website the stand-in knows for a feed.
    QString sampleWebsite(const QString &feed)
    {
        QString website;
        m_service.withState([&](ReaderServiceState &state) {
            if (const SampleFeed *sample = state.account->feed(feed))
                website = sample->htmlUrl;
        });
        return website;
    }

    // Selects a stream in the sidebar and waits for its first page. The list
    // the selection loads is begun on a worker: until then the list shown
    // before is still there, whole and at rest. Selecting the row that is
    // selected already loads nothing.
    void showStream(const QString &key)
    {
        ASSERT_TRUE(m_controller->sidebar().canSelectItem(key)) << key.toStdString();
        const ArticleListController &paging = m_controller->articleList();
        const bool loadsAnew = m_controller->selectedNodeKey() != key;
        const quint64 before = paging.generation();
        m_controller->sidebar().selectItem(key);
        ASSERT_TRUE(spinUntil(
            [&] {
                return (!loadsAnew || paging.generation() > before) && !paging.isLoadingArticles()
                    && m_controller->articlesArrayController().count() > 0;
            },
            30000));
    }

    // Selects a feed and waits until the list holds its first page and no
    // other stream's rows: the list of the stream shown before stays until
    // the feed's page replaces it.
    void showFeed(const QString &feed)
    {
        ASSERT_NO_FATAL_FAILURE(showStream(feed));
        ArticleListModel &list = m_controller->articlesArrayController();
        ASSERT_TRUE(spinUntil(
            [&] {
                if (m_controller->articleList().isLoadingArticles() || list.count() == 0)
                    return false;
                for (qsizetype row = 0; row < list.count(); ++row) {
                    if (list.arrangedObjectAt(row)->sourceID() != feed)
                        return false;
                }
                return true;
            },
            30000));
    }

    // After the first cycle, the reading list shown with a few rows.
    void showReadingList()
    {
        ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
        ASSERT_NO_FATAL_FAILURE(showStream(SyncContext::ReadingList));
        ASSERT_TRUE(spinUntil(
            [this] {
                return !m_controller->articleList().isLoadingArticles()
                    && m_controller->articlesArrayController().count() > 3;
            },
            30000));
    }

    // The same with its first row selected and its article in the preview.
    void showFirstArticle()
    {
        ASSERT_NO_FATAL_FAILURE(showReadingList());
        ArticleListModel &list = m_controller->articlesArrayController();
        m_controller->articlesTable()->selectRow(0);
        ASSERT_TRUE(spinUntil(
            [&] {
                return list.selectedRow() == 0
                    && !m_controller->webview()->previewContent().isEmpty();
            },
            30000));
    }

    // The service's likers of the item of the list's `row`.
    void setLikers(qsizetype row, const std::function<QStringList(ReaderAccount &)> &likers)
    {
        const ArticlePtr article = m_controller->articlesArrayController().arrangedObjectAt(row);
        ASSERT_TRUE(article);
        const qint64 itemId
            = qint64(article->postID().section(QLatin1Char('/'), -1).toULongLong(nullptr, 16));
        m_service.withState([&](ReaderServiceState &state) {
            SampleItem *item = state.account->item(itemId);
            ASSERT_NE(item, nullptr);
            item->likers = likers(*state.account);
        });
    }

    // Once the stream has loaded, selects its first article, which is not starred.
    void selectFirstUnstarred(ArticlePtr &article)
    {
        ArticleListModel &list = m_controller->articlesArrayController();
        ASSERT_TRUE(
            spinUntil([&] { return !m_controller->articleList().isLoadingArticles(); }, 30000));
        article = list.arrangedObjectAt(0);
        ASSERT_FALSE(article->favored());
        m_controller->articlesTable()->selectRow(0);
        ASSERT_TRUE(spinUntil(
            [&] { return list.selectedObjects() == QList<ArticlePtr> { article }; }, 30000));
    }

    // The service was told to star the article, and the article shows it.
    bool starredAtService(const ArticlePtr &article)
    {
        const QByteArray itemId = article->postID().section(QLatin1Char('/'), -1).toLatin1();
        return spinUntil(
            [&] {
                for (const TestHttpRequest &request :
                     m_service.requests("/reader/api/0/edit-tag")) {
                    const QByteArray body = QByteArray::fromPercentEncoding(request.body);
                    if (body.contains(itemId) && body.contains("a=user/-/state/com.google/starred"))
                        return article->favored();
                }
                return false;
            },
            30000);
    }

    static QString single(const QString &sql, const QVariantList &parameters = {})
    {
        const EGODatabaseResult result
            = SQLiteWrapper::sharedManager().executeQuery(sql, parameters);
        return result.count() == 0 ? QString() : result.rowAtIndex(0).stringForColumnIndex(0);
    }

    std::unique_ptr<FiredRefreshes> m_refreshes;
    std::unique_ptr<MainWindowController> m_controller;
    int m_quits = 0;
    QStringList m_launched;
    QList<QUrl> m_opened;
};

} // namespace tavik
