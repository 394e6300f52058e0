#include "app/articles/ArticleStateMenus.h"
#include "app/desktop/DBusInterface.h"
#include "app/desktop/DefaultReader.h"
#include "app/desktop/DesktopShell.h"
#include "app/articles/FeedWebsite.h"
#include "app/window/MainWindowController.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/balloons/StatusHud.h"
#include "app/sidebar/SubscriptionManager.h"
#include "data/reader/AuthSheetPort.h"
#include "data/reader/ReaderEscaping.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/GradientView.h"
#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "tests/app/PrivateBus.h"
#include "tests/app/ReaderStandInTest.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"
#include "tools/ReaderAccount.h"
#include "tools/ReaderRoute.h"
#include "tools/ReaderService.h"
#include "tools/TestHttpServer.h"
#include "reading/ui/tabs/FakeModel.h"
#include "sync/SyncState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QMenuBar>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QUndoStack>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <QHeaderView>

namespace tavik {
namespace {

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

class MainWindowTest : public test::ReaderStandInTest
{
protected:
    void TearDown() override
    {
        // A subscription's workers use the engine until they end.
        if (m_controller)
            spinUntil(
                [this] {
                    return m_controller->engine().isIdle()
                        && (!m_controller->subscriptions()
                            || m_controller->subscriptions()->isIdle());
                },
                60000);
        m_controller.reset();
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

    // A first start through the sheet, until the first cycle has ended and
    // the engine rests.
    void signInAndSync(MainWindowController::Options startOptions)
    {
        m_controller = std::make_unique<MainWindowController>(std::move(startOptions));
        m_controller->theWindow()->resize(1200, 800);
        ASSERT_TRUE(spinUntil(
            [this] {
                return !m_controller->engine().fullCacheCycle().isRunning()
                    && single(QStringLiteral("select count(*) from articles")).toInt() > 0;
            },
            90000));
        ASSERT_TRUE(spinUntil([this] { return m_controller->engine().isIdle(); }, 60000));
        // The engine selects the saved row a moment after each tree build;
        // a test's own selection comes after that.
        ASSERT_TRUE(
            spinUntil([this] { return !m_controller->selectedNodeKey().isEmpty(); }, 30000));
        spinUntil([] { return false; }, 1000);
    }

    // The same with a tray item the test holds.
    template<class Tray> void signInAndSyncWithTray(Tray *&tray)
    {
        MainWindowController::Options startOptions = options();
        startOptions.makeStatusItem = [&tray] {
            auto item = std::make_unique<Tray>();
            tray = item.get();
            return item;
        };
        ASSERT_NO_FATAL_FAILURE(signInAndSync(std::move(startOptions)));
        ASSERT_NE(tray, nullptr);
    }

    // The feed with the most stored articles.
    static QString largestFeed()
    {
        return single(QStringLiteral("select sourceID from articles where sourceID like 'feed/%' "
                                     "group by sourceID order by count(*) desc, sourceID limit 1"));
    }

    // Selects a stream in the sidebar and waits for its first page.
    void showStream(const QString &key)
    {
        ASSERT_TRUE(m_controller->sidebar().canSelectItem(key)) << key.toStdString();
        m_controller->sidebar().selectItem(key);
        ASSERT_TRUE(spinUntil(
            [this] { return m_controller->articlesArrayController().count() > 0; }, 30000));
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

    std::unique_ptr<MainWindowController> m_controller;
    int m_quits = 0;
    QStringList m_launched;
    QList<QUrl> m_opened;
};

TEST_F(MainWindowTest, firstStartSignsInSyncsListsAndShowsAnArticle)
{
    m_controller = std::make_unique<MainWindowController>(options());
    MainWindowController &controller = *m_controller;
    const MainWindowWidgets &w = controller.widgets();
    w.theWindow->resize(1200, 800);

    // The sheet signs in against the stand-in's provider (its consent page
    // approves at once); the sidebar fills and the first cycle runs, with
    // the status line in the date label's place meanwhile.
    bool statusShown = false;
    bool stopShown = false;
    ASSERT_TRUE(spinUntil(
        [&] {
            statusShown = statusShown || w.updatinglabel->isVisible();
            stopShown
                = stopShown || w.reloadToolbarButton->property("imageName").toString() == "10stop";
            return controller.sidebar().nodeForKey(SyncContext::ReadingList) != nullptr;
        },
        60000));
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .stringForKey(QStringLiteral("googleIDHash"))
                     .isEmpty());
    ASSERT_TRUE(spinUntil(
        [&] {
            statusShown = statusShown || w.updatinglabel->isVisible();
            stopShown
                = stopShown || w.reloadToolbarButton->property("imageName").toString() == "10stop";
            return !controller.engine().fullCacheCycle().isRunning()
                && single(QStringLiteral("select count(*) from articles")).toInt() > 0;
        },
        90000));
    ASSERT_TRUE(spinUntil([&] { return controller.engine().isIdle(); }, 60000));
    EXPECT_TRUE(statusShown);
    ASSERT_TRUE(spinUntil([&] { return !w.updatinglabel->isVisible(); }, 30000));
    EXPECT_TRUE(w.articledatelabel->isVisibleTo(w.theWindow));
    // The reload item showed "10stop" while the sync text showed, and is
    // back to its refresh image.
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(w.reloadToolbarButton->property("imageName").toString(), "09refresh");

    // The reading list: its first page, each article once.
    controller.sidebar().selectItem(SyncContext::ReadingList);
    ArticleListModel &list = controller.articlesArrayController();
    ASSERT_TRUE(spinUntil([&] { return list.count() >= 25; }, 30000));
    QSet<QString> postIDs;
    for (const ArticlePtr &article : list.arrangedObjects())
        postIDs.insert(article->postID());
    EXPECT_EQ(postIDs.size(), list.count());

    // An unread article selected: the preview shows it, the row turns read,
    // and the store and the service hear of it.
    qsizetype row = -1;
    for (qsizetype i = 0; i < list.count() && row < 0; ++i) {
        if (list.arrangedObjectAt(i)->unread())
            row = i;
    }
    ASSERT_GE(row, 0);
    const ArticlePtr article = list.arrangedObjectAt(row);
    controller.articlesTable()->selectRow(int(row));
    ASSERT_TRUE(spinUntil(
        [&] {
            return controller.webview()->previewContent().contains(
                article->title().toHtmlEscaped());
        },
        10000));
    EXPECT_FALSE(article->unread());
    ASSERT_TRUE(spinUntil(
        [&] {
            return single(QStringLiteral("select unread from articles where postID = ?"),
                          { article->postID() })
                == QLatin1String("0");
        },
        10000));
    const QByteArray itemId = article->postID().section(QLatin1Char('/'), -1).toLatin1();
    const auto readEditSent = [&] {
        for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
            const QByteArray body = QByteArray::fromPercentEncoding(request.body);
            if (body.contains(itemId) && body.contains("a=user/-/state/com.google/read"))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(spinUntil(readEditSent, 10000));
    for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag"))
        std::cout << request.body.toStdString() << std::endl;

    // The window as the user sees it, for review.
    bool loaded = false;
    QObject::connect(controller.webview()->page(), &QWebEnginePage::loadFinished,
                     [&loaded](bool) { loaded = true; });
    spinUntil([&] { return loaded; }, 5000);
    spinUntil([] { return false; }, 1500);
    // The engine re-selects the saved row after start-up; selecting the row
    // that is selected already must not reload the list under the article.
    EXPECT_EQ(list.selectedRow(), row);
    EXPECT_TRUE(w.articleauthorlabel->text().contains(article->feed()));
    EXPECT_FALSE(test::saveScreenshot(w.theWindow, QStringLiteral("window")).isEmpty());
}

TEST_F(MainWindowTest, refusedSignInAsksRetryOrQuit)
{
    auto sheet = std::make_shared<RefusingSheet>();
    MainWindowController::Options refusing = options();
    refusing.authSheet = sheet;
    refusing.startTimerThreads = false;
    m_controller = std::make_unique<MainWindowController>(refusing);

    ASSERT_TRUE(spinUntil([&] { return m_controller->notVerifiedAlert() != nullptr; }, 30000));
    EXPECT_EQ(sheet->opened, 1);
    m_controller->notVerifiedAlert()
        ->findChild<QAbstractButton *>(QStringLiteral("retryButton"))
        ->click();
    ASSERT_TRUE(
        spinUntil([&] { return sheet->opened == 2 && m_controller->notVerifiedAlert(); }, 30000));
    m_controller->notVerifiedAlert()
        ->findChild<QAbstractButton *>(QStringLiteral("quitButton"))
        ->click();
    ASSERT_TRUE(spinUntil([&] { return m_quits == 1; }, 30000));
    EXPECT_TRUE(m_launched.isEmpty());
    MainThread::resetQuittingForTests();
}

TEST_F(MainWindowTest, linksOpenInBackgroundTabsOrTheBrowserByThePreferences)
{
    TestHttpServer pages;
    ASSERT_TRUE(servePage(pages));
    openWithoutSignIn();
    const MainWindowWidgets &w = m_controller->widgets();
    EXPECT_FALSE(w.tabview->tabBar()->isVisibleTo(w.theWindow));

    m_controller->openUrlInTab(pages.url("/page"));
    ASSERT_EQ(w.tabview->count(), 2);
    EXPECT_EQ(w.tabview->currentIndex(), 0);
    EXPECT_TRUE(w.tabview->tabBar()->isVisibleTo(w.theWindow));
    ASSERT_TRUE(spinUntil([&] { return w.tabview->tabText(1) == QStringLiteral("A tab"); }));
    EXPECT_TRUE(m_opened.isEmpty());

    UserDefaults::standardUserDefaults().setString(QStringLiteral("openurlsintabs"),
                                                   QStringLiteral("NO"));
    m_controller->openUrlInTab(pages.url("/page"));
    EXPECT_EQ(w.tabview->count(), 2);
    EXPECT_EQ(m_opened, QList<QUrl> { pages.url("/page") });
    MainThread::resetQuittingForTests();
}

// The sharing items: in the list's context menu, and on for a shown web
// tab with no article selected.
TEST_F(MainWindowTest, sharingItemsFollowTheShownTab)
{
    TestHttpServer pages;
    ASSERT_TRUE(servePage(pages));
    openWithoutSignIn();
    const MainWindowWidgets &w = m_controller->widgets();
    QMenu *tableMenu = m_controller->articleStateMenus()->articlesTableMenu();
    QStringList inTableMenu;
    for (QAction *action : tableMenu->actions())
        inTableMenu.append(action->objectName());
    for (const char *name : { "sentToContextMenu", "tweetThisContextMenu" })
        EXPECT_TRUE(inTableMenu.contains(QLatin1String(name))) << name;
    ArticlePtr clicked = Article::createDetached();
    m_controller->articleStateMenus()->popUpTableMenu(clicked, QPoint(10, 10));
    EXPECT_FALSE(
        test::saveScreenshot(tableMenu, QStringLiteral("article-list-context-menu")).isEmpty());
    tableMenu->hide();

    QAction *delicious = w.theWindow->findChild<QAction *>(QStringLiteral("deliciousItem"));
    ASSERT_NE(delicious, nullptr);
    EXPECT_FALSE(delicious->isEnabled());
    m_controller->openUrlInTab(pages.url("/page"));
    ASSERT_EQ(w.tabview->count(), 2);
    w.tabview->setCurrentIndex(1);
    EXPECT_TRUE(delicious->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return w.tabview->tabText(1) == QStringLiteral("A tab"); }));
    EXPECT_FALSE(
        test::saveScreenshot(w.theWindow, QStringLiteral("web-tab-sharing-items")).isEmpty());
    w.tabview->setCurrentIndex(0);
    EXPECT_FALSE(delicious->isEnabled());
    MainThread::resetQuittingForTests();
}

TEST_F(MainWindowTest, accountChangeRelaunchesAndLeavesTheOldFolder)
{
    openWithoutSignIn();
    const QString oldFolder = Paths::applicationSupport() + QStringLiteral("/OLDACCOUNT");
    QDir().mkpath(oldFolder);
    m_controller->reloadDB();
    EXPECT_EQ(m_launched, QStringList { QCoreApplication::applicationFilePath() });
    EXPECT_EQ(qEnvironmentVariable("relaunchFromPid"),
              QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(QDir(oldFolder).exists());
    qunsetenv("relaunchFromPid");
    MainThread::resetQuittingForTests();
}

// The star from the Article menu, its undo and redo: the row, the listed
// article and the service follow each step, under one undo name.
TEST_F(MainWindowTest, articleMenuStarUndoAndRedo)
{
    m_controller = std::make_unique<MainWindowController>(options());
    MainWindowController &controller = *m_controller;
    ASSERT_TRUE(spinUntil(
        [&] {
            return !controller.engine().fullCacheCycle().isRunning()
                && single(QStringLiteral("select count(*) from articles")).toInt() > 0;
        },
        90000));
    ASSERT_TRUE(spinUntil([&] { return controller.engine().isIdle(); }, 60000));
    controller.sidebar().selectItem(SyncContext::ReadingList);
    ArticleListModel &list = controller.articlesArrayController();
    ASSERT_TRUE(spinUntil(
        [&] {
            return list.count() > 0 && !controller.articleList().isLoadingArticles()
                && !controller.articleList().loadingmoreitems() && controller.engine().isIdle();
        },
        30000));
    const ArticlePtr article = list.arrangedObjectAt(0);
    ASSERT_FALSE(article->favored());
    const bool wasUnread = article->unread();
    controller.articlesTable()->selectRow(0);
    // Showing the article marks it read first, with an undo entry of its own.
    if (wasUnread) {
        ASSERT_TRUE(spinUntil(
            [&] { return controller.undoManager()->undoText() == QLatin1String("Read"); }, 30000));
    }

    QMenu *articleMenu = nullptr;
    for (QAction *action : controller.theWindow()->menuBar()->actions()) {
        if (action->menu() && action->text() == QLatin1String("Article"))
            articleMenu = action->menu();
    }
    ASSERT_NE(articleMenu, nullptr);
    QAction *star = nullptr;
    for (QAction *action : articleMenu->actions()) {
        if (action->text() == QLatin1String("Starred"))
            star = action;
    }
    ASSERT_NE(star, nullptr);
    ASSERT_TRUE(
        spinUntil([&] { return list.selectedObjects() == QList<ArticlePtr> { article }; }, 30000));
    emit articleMenu->aboutToShow();
    EXPECT_TRUE(star->isEnabled());
    EXPECT_FALSE(star->isChecked());

    const QByteArray itemId = article->postID().section(QLatin1Char('/'), -1).toLatin1();
    const auto starEdits = [&](const char *direction) {
        int count = 0;
        for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
            const QByteArray body = QByteArray::fromPercentEncoding(request.body);
            if (body.contains(itemId)
                && body.contains(QByteArray(direction) + "=user/-/state/com.google/starred"))
                ++count;
        }
        return count;
    };
    const auto stored = [&] {
        return single(QStringLiteral("select favored from articles where postID = ?"),
                      { article->postID() });
    };

    star->trigger();
    ASSERT_TRUE(spinUntil([&] { return article->favored() && starEdits("a") == 1; }, 30000));
    EXPECT_EQ(stored(), QStringLiteral("1"));
    EXPECT_EQ(controller.undoManager()->undoText(), QStringLiteral("Favored"));

    controller.undoManager()->undo();
    ASSERT_TRUE(spinUntil([&] { return !article->favored() && starEdits("r") == 1; }, 30000));
    EXPECT_EQ(stored(), QStringLiteral("0"));
    EXPECT_EQ(controller.undoManager()->redoText(), QStringLiteral("Favored"));

    controller.undoManager()->redo();
    ASSERT_TRUE(spinUntil([&] { return article->favored() && starEdits("a") == 2; }, 30000));
    EXPECT_EQ(stored(), QStringLiteral("1"));
    EXPECT_EQ(controller.undoManager()->count(), wasUnread ? 2 : 1);
}

TEST_F(MainWindowTest, twoStreamsSelectedQuicklyListOnlyTheSecond)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    const QString second = largestFeed();
    m_controller->sidebar().selectItem(SyncContext::ReadingList);
    ASSERT_NO_FATAL_FAILURE(showStream(second));
    ArticleListModel &list = m_controller->articlesArrayController();
    // Time for a late page of the first stream to arrive and be dropped.
    spinUntil([] { return false; }, 1000);
    ASSERT_EQ(list.count(), 25);
    for (const ArticlePtr &article : list.arrangedObjects())
        EXPECT_EQ(article->sourceID(), second) << article->title().toStdString();
}

// Paging back in time: a feed's list pages through the store as it is
// scrolled, and at the store's end asks the service once for older items,
// counting the rows loaded + 100.
TEST_F(MainWindowTest, scrollingAFeedPagesThroughTheStoreThenAsksOnceForOlderItems)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    const QString feed = largestFeed();
    const int stored
        = single(QStringLiteral("select count(*) from articles where sourceID = ?"), { feed })
              .toInt();
    ASSERT_GT(stored, 25);
    // The older-items requests for this feed: the id list of its stream.
    const QByteArray streamField = "s=" + ReaderEscaping::streamQueryValue(feed).toLatin1() + "&";
    const auto olderItemRequests = [&] {
        QList<QByteArray> counts;
        for (const TestHttpRequest &request :
             m_service.requests("/reader/api/0/stream/items/ids")) {
            if (!request.query.startsWith(streamField))
                continue;
            for (const QByteArray &field : request.query.split('&')) {
                if (field.startsWith("n="))
                    counts.append(field.mid(2));
            }
        }
        return counts;
    };
    const qsizetype before = olderItemRequests().size();

    ASSERT_NO_FATAL_FAILURE(showStream(feed));
    ArticleListModel &list = m_controller->articlesArrayController();
    const ArticleListController &paging = m_controller->articleList();
    // The first page overflows the list, so nothing more is read until the
    // list is scrolled.
    spinUntil([] { return false; }, 1000);
    ASSERT_EQ(list.count(), 25);
    EXPECT_EQ(olderItemRequests().size(), before);

    QScrollBar *scrollBar = m_controller->articlesTable()->verticalScrollBar();
    const auto scrollToEnd = [&] { scrollBar->setValue(scrollBar->maximum()); };
    scrollToEnd();
    ASSERT_TRUE(spinUntil([&] { return list.count() > 25; }, 30000));
    EXPECT_EQ(list.count(), std::min(stored, 50));

    // Scrolled on to the store's end: the stand-in lists no id the store
    // lacks, so the one fetch leaves the list exhausted.
    ASSERT_TRUE(spinUntil(
        [&] {
            scrollToEnd();
            return paging.hasNoMoreItems() && !paging.loadingmoreitems();
        },
        60000));
    spinUntil([] { return false; }, 1000);
    EXPECT_EQ(list.count(), stored);
    QSet<QString> postIDs;
    for (const ArticlePtr &article : list.arrangedObjects())
        postIDs.insert(article->postID());
    EXPECT_EQ(postIDs.size(), stored);
    EXPECT_EQ(olderItemRequests().mid(before),
              QList<QByteArray> { QByteArray::number(stored + 100) });
}

TEST_F(MainWindowTest, storedDataWithTheServiceDownOpensWithoutSheetOrAlert)
{
    // The first window stops its timer threads as it goes; the next one
    // starts them again.
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    const QString feed = largestFeed();
    m_controller.reset();
    m_service.stop();

    // The next start: the sheet must not open, the sidebar and lists come
    // from the archives and the store, and a stored article reads.
    auto sheet = std::make_shared<RefusingSheet>();
    MainWindowController::Options again = options();
    again.authSheet = sheet;
    m_controller = std::make_unique<MainWindowController>(again);
    m_controller->theWindow()->resize(1200, 800);
    ASSERT_TRUE(spinUntil([&] { return m_controller->sidebar().canSelectItem(feed); }, 30000));
    ASSERT_NO_FATAL_FAILURE(showStream(feed));
    ArticleListModel &list = m_controller->articlesArrayController();
    list.setSelectionIndexes({ 0 });
    const ArticlePtr article = list.arrangedObjectAt(0);
    EXPECT_TRUE(spinUntil(
        [&] {
            return m_controller->webview()->previewContent().contains(
                article->title().toHtmlEscaped());
        },
        10000));
    // Whatever the engine tried against the closed port has failed by now.
    spinUntil([] { return false; }, 2000);
    EXPECT_EQ(sheet->opened, 0);
    EXPECT_EQ(m_controller->notVerifiedAlert(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace tavik

namespace tavik {
namespace {

TEST_F(MainWindowTest, aFeedLinkFromAnotherInstanceIsQuickAddedOnceTheSidebarIsFilled)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    m_controller = std::make_unique<MainWindowController>(options());
    DBusInterface scripting(bus.connect());
    ASSERT_TRUE(scripting.claim());
    m_controller->desktopShell().attach(&scripting);

    const QString feed = QStringLiteral("feed://127.0.0.1:%1/added.xml").arg(m_service.port());
    ASSERT_TRUE(DBusInterface::forward(bus.connect(), { QStringLiteral("Subscribe"), feed }));
    ASSERT_TRUE(spinUntil(
        [&] { return !m_service.requests("/reader/api/0/subscription/quickadd").isEmpty(); },
        60000));
    // Only after the sidebar was built from the account.
    EXPECT_NE(m_controller->sidebar().nodeForKey(SyncContext::ReadingList), nullptr);
    const TestHttpRequest request
        = m_service.requests("/reader/api/0/subscription/quickadd").constFirst();
    EXPECT_TRUE(
        QUrl::fromPercentEncoding(request.body)
            .contains(
                QStringLiteral("quickadd=http://127.0.0.1:%1/added.xml").arg(m_service.port())))
        << request.body.toStdString();
    // The saved row is selected after the build; let that happen before the
    // window goes.
    spinUntil([&] { return m_controller->sidebar().selectedRow() >= 0; }, 10000);
    spinUntil([&] { return m_controller->articlesArrayController().count() > 0; }, 20000);
    spinUntil([&] { return m_controller->engine().isIdle(); }, 60000);
    spinUntil([] { return false; }, 1500);
}

TEST_F(MainWindowTest, previewLinkMarksClickedAndAFeedDoubleClickOpensItsWebsite)
{
    MainWindowController::Options quiet = options();
    quiet.startTimerThreads = false;
    signInAndSync(quiet);
    // Links go to the browser stand-in: nothing leaves the machine.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("openurlsintabs"),
                                                   QStringLiteral("NO"));
    const QString feed = largestFeed();
    showStream(feed);
    MainWindowController &controller = *m_controller;
    ArticleListModel &list = controller.articlesArrayController();
    ArticlePtr article;
    for (qsizetype row = 0; row < list.count() && !article; ++row) {
        if (list.arrangedObjectAt(row)->linkurl().startsWith(QLatin1String("http")))
            article = list.arrangedObjectAt(row);
    }
    ASSERT_TRUE(article);
    list.setSelectionIndexes({ list.arrangedObjects().indexOf(article) });
    ASSERT_TRUE(spinUntil([&] { return list.selectedObjects() == QList<ArticlePtr> { article }; }));

    const auto clickEdits = [&] {
        int count = 0;
        for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
            if (QByteArray::fromPercentEncoding(request.body)
                    .contains("a=user/-/state/com.google/tracking-item-link-used"))
                ++count;
        }
        return count;
    };
    // Another link of the article opens and marks nothing; its own link is
    // marked clicked.
    controller.webview()->previewPage()->openLink(QUrl(QStringLiteral("https://example.org/else")));
    const QUrl own(article->linkurl());
    controller.webview()->previewPage()->openLink(own);
    ASSERT_TRUE(spinUntil([&] { return clickEdits() == 1; }, 30000));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(clickEdits(), 1);
    ASSERT_GE(m_opened.size(), 2);
    EXPECT_EQ(m_opened.mid(m_opened.size() - 2),
              (QList<QUrl> { QUrl(QStringLiteral("https://example.org/else")), own }));

    // The feed's row: its website as the service knows it.
    const QString website = FeedWebsite::alternateURLForFeed(controller.googleconnector(), feed);
    ASSERT_FALSE(website.isEmpty());
    m_opened.clear();
    QTreeView *sidebarView = controller.sidebarView();
    const QModelIndexList rows = sidebarView->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseDClick(sidebarView->viewport(), Qt::LeftButton, {},
                       sidebarView->visualRect(rows.first()).center());
    ASSERT_TRUE(spinUntil([&] { return !m_opened.isEmpty(); }, 30000));
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl(website) });
}

TEST_F(MainWindowTest, likedArticleShowsItsLikersAndAStarClickClearsThem)
{
    signInAndSync(options());
    MainWindowController &controller = *m_controller;
    showStream(SyncContext::ReadingList);
    ArticleListModel &list = controller.articlesArrayController();
    ASSERT_TRUE(spinUntil([&] { return !controller.articleList().isLoadingArticles(); }, 30000));
    const ArticlePtr article = list.arrangedObjectAt(0);
    ASSERT_FALSE(article->favored());
    // Two people liked the first article.
    const qint64 itemId
        = qint64(article->postID().section(QLatin1Char('/'), -1).toULongLong(nullptr, 16));
    m_service.withState([itemId](ReaderServiceState &state) {
        SampleItem *item = state.account->item(itemId);
        ASSERT_NE(item, nullptr);
        item->likers = { state.account->user().userId, state.account->friends().value(0).userId };
    });
    ArticlesTableView *table = controller.articlesTable();
    table->selectRow(0);

    auto *likersText
        = controller.theWindow()->findChild<QLabel *>(QStringLiteral("likersTextField"));
    ASSERT_NE(likersText, nullptr);
    ASSERT_TRUE(spinUntil([&] { return likersText->isVisible(); }, 30000));
    EXPECT_EQ(likersText->text(), QStringLiteral("Liked by 2 persons"));
    EXPECT_FALSE(m_service.requests("/reader/api/0/item/likers").isEmpty());
    spinUntil([] { return false; }, 1000);
    EXPECT_FALSE(
        test::saveScreenshot(controller.theWindow(), QStringLiteral("window-likers")).isEmpty());

    // A click in the star column of the selected row stars it and hides the likers.
    const int starColumn = ArticleTableModel::columnForIdentifier(QStringLiteral("articletabfav"));
    const QRect cell = table->visualRect(table->model()->index(0, starColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(likersText->isVisible());
    ASSERT_TRUE(spinUntil([&] { return article->favored(); }, 30000));

    // The Columns menu hides the date column at once.
    QAction *date = nullptr;
    for (QAction *action : controller.theWindow()->menuBar()->actions()) {
        if (action->menu() && action->text() == QLatin1String("&View")) {
            for (QAction *item : action->menu()->actions()) {
                if (item->menu() && item->menu()->objectName() == QLatin1String("columnsMenu"))
                    date = item->menu()->findChild<QAction *>(QStringLiteral("columnsDate"));
            }
        }
    }
    ASSERT_NE(date, nullptr);
    EXPECT_FALSE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabpubldate")));
    EXPECT_TRUE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabshared")));
    date->setChecked(true);
    date->trigger(); // checked before: hide
    EXPECT_TRUE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabpubldate")));

    // The key map comes first in the list: the right arrow opens the
    // article's website in a tab.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Right);
    QTabWidget *tabs = controller.widgets().tabview;
    ASSERT_TRUE(spinUntil([&] { return tabs->count() == 2; }, 10000));
    // The label becomes the page's title once it loads; the address stays.
    auto *page = qobject_cast<TabWebViewController *>(tabs->widget(1));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), article->linkurl());
}

// A tray whose clicks the test makes.
class ClickableStatusItem : public StatusItem
{
public:
    void setImage(const QString &) override { }
    void setTitle(const QString &) override { }
    void setMenu(QMenu *menu) override { trayMenu = menu; }
    void popUpMenu() override { }
    QPointer<QMenu> trayMenu;
};

TEST_F(MainWindowTest, theTraysMiddleClickListsTheLatestUnreadAndOneOpensFromThere)
{
    ClickableStatusItem *tray = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInAndSyncWithTray(tray));
    StatusHud &hud = *m_controller->statusHud();
    ASSERT_TRUE(spinUntil([&] { return !hud.latestUnreadArticles().isEmpty(); }, 30000));

    emit tray->middleClicked(QPoint(600, 4), true);
    ASSERT_NE(hud.attachedWindow(), nullptr);
    EXPECT_NE(hud.attachedWindowUnread()->text(), QStringLiteral("0 unread"));
    QListView *table = hud.attachedTable();
    ASSERT_EQ(table->model()->rowCount(), hud.latestUnreadArticles().size());

    // A double click marks the article read at the service and opens it,
    // here in the browser.
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), false);
    const ArticlePtr article = hud.latestUnreadArticles().first();
    ASSERT_FALSE(article->linkurl().isEmpty());
    table->setCurrentIndex(table->model()->index(0, 0));
    emit table->doubleClicked(table->currentIndex());
    EXPECT_TRUE(spinUntil([&] { return m_opened.contains(QUrl(article->linkurl())); }, 10000));
    const QByteArray itemId = article->postID().section(QLatin1Char('/'), -1).toLatin1();
    EXPECT_TRUE(spinUntil(
        [&] {
            for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
                const QByteArray body = QByteArray::fromPercentEncoding(request.body);
                if (body.contains(itemId) && body.contains("a=user/-/state/com.google/read"))
                    return true;
            }
            return false;
        },
        10000));

    // The next middle click fades it out.
    emit tray->middleClicked(QPoint(600, 4), true);
    EXPECT_TRUE(spinUntil([&] { return hud.attachedWindow() == nullptr; }, 10000));
}

TEST_F(MainWindowTest, theTrayMenusStarItemFollowsTheSelectionAndStarsIt)
{
    ClickableStatusItem *tray = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInAndSyncWithTray(tray));
    ASSERT_TRUE(tray->trayMenu);
    MainWindowController &controller = *m_controller;
    QMenu *menu = tray->trayMenu;
    auto *star = controller.theWindow()->findChild<QAction *>(QStringLiteral("menuFavorStatus"));
    ASSERT_NE(star, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions().contains(star));
    EXPECT_FALSE(star->isEnabled());

    showStream(SyncContext::ReadingList);
    ArticlePtr article;
    ASSERT_NO_FATAL_FAILURE(selectFirstUnstarred(article));
    emit menu->aboutToShow();
    ASSERT_TRUE(star->isEnabled());
    EXPECT_FALSE(star->isChecked());

    star->trigger();
    EXPECT_TRUE(starredAtService(article));
    emit menu->aboutToShow();
    EXPECT_TRUE(star->isChecked());
}

// A sort stored at the last quit is the list's order at the next start, as
// the store pages it; a header click sorts by its column through the store.
TEST_F(MainWindowTest, theStoredSortOrdersTheListAndAHeaderClickSortsThroughTheStore)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("arttablesort"), QStringLiteral("title"));
    defaults.setBool(QStringLiteral("arttablesortasc"), true);
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    MainWindowController &controller = *m_controller;
    ArticleListModel &list = controller.articlesArrayController();
    EXPECT_EQ(list.sortDescriptor(), (ArticleListModel::SortDescriptor { "title", true }));
    QHeaderView *header = controller.articlesTable()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Title));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    const QString feed = largestFeed();
    ASSERT_NO_FATAL_FAILURE(showStream(feed));
    ASSERT_TRUE(spinUntil([&] { return !controller.articleList().isLoadingArticles(); }, 30000));
    const QList<ArticlePtr> byTitle = list.arrangedObjects();
    ASSERT_GT(byTitle.size(), 1);
    EXPECT_LE(byTitle.first()->title().compare(byTitle.last()->title()), 0);

    // The date column's header: newest first, stored and read again.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ArticleTableModel::Date) + 10,
                             header->height() / 2));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("arttablesort")), QStringLiteral("updated"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("arttablesortasc")));
    EXPECT_EQ(header->sortIndicatorSection(), int(ArticleTableModel::Date));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(spinUntil(
        [&] {
            return !controller.articleList().isLoadingArticles() && list.count() > 1
                && list.arrangedObjectAt(0)->published() >= list.arrangedObjectAt(1)->published();
        },
        30000));
    EXPECT_EQ(list.sortDescriptor(), (ArticleListModel::SortDescriptor { "updated", false }));

    // Return on a folder (the feed's website command) opens and closes it;
    // the context menu's refresh names the row's stream for renewal.
    Sidebar &sidebar = controller.sidebar();
    SidebarNodePtr folder;
    for (qsizetype row = 0; row < sidebar.numberOfRows() && !folder; ++row) {
        const SidebarNodePtr node = sidebar.itemAtRow(row).node;
        if (node && node->nodeType() == SidebarNode::Folder && !node->children().isEmpty())
            folder = node;
    }
    ASSERT_TRUE(folder);
    sidebar.selectItem(folder->nodeKey());
    const bool expanded = sidebar.isItemExpanded(folder->nodeKey());
    controller.openAboURL();
    EXPECT_NE(sidebar.isItemExpanded(folder->nodeKey()), expanded);
    controller.openAboURL();
    EXPECT_EQ(sidebar.isItemExpanded(folder->nodeKey()), expanded);
    controller.manuallyRefreshFeedMenu(folder);
    EXPECT_TRUE(controller.engine().state().renewArray().contains(folder->nodeKey()));
}

// In front of a web tab the article commands act on the tab's article, not
// on the hidden list's selection; a page without an article offers none.
TEST_F(MainWindowTest, articleCommandsInFrontOfAWebTabActOnTheTabsArticle)
{
    TestHttpServer pages;
    ASSERT_TRUE(servePage(pages));
    ClickableStatusItem *tray = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInAndSyncWithTray(tray));
    MainWindowController &controller = *m_controller;
    const MainWindowWidgets &w = controller.widgets();
    QTabWidget *tabs = w.tabview;
    ASSERT_NO_FATAL_FAILURE(showStream(SyncContext::ReadingList));
    ArticlePtr article;
    ASSERT_NO_FATAL_FAILURE(selectFirstUnstarred(article));

    // A double click opens the article's tab, which keeps the article.
    emit controller.articlesTable()->articleDoubleClicked(0);
    ASSERT_EQ(tabs->count(), 2);
    auto *page = qobject_cast<TabWebViewController *>(tabs->widget(1));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->model(), nullptr);
    EXPECT_EQ(page->model()->article, article);

    // The hidden list moves on; the tab's article stays the one acted on.
    ArticleListModel &list = controller.articlesArrayController();
    list.setSelectionIndexes({ 1 });
    const ArticlePtr listed = list.selectedObjects().value(0);
    ASSERT_NE(listed, article);
    tabs->setCurrentIndex(1);
    ArticleStateMenus &menus = *controller.articleStateMenus();
    QMenu *articleMenu = menus.articleMenu();
    const auto named
        = [&](const char *name) { return w.theWindow->findChild<QAction *>(QLatin1String(name)); };
    articleMenu->popup(w.theWindow->mapToGlobal(QPoint(120, 30)));
    ASSERT_TRUE(spinUntil([&] { return articleMenu->isVisible(); }, 5000));
    spinUntil([] { return false; }, 1500);
    EXPECT_FALSE(test::saveScreenshotWithPopup(w.theWindow, articleMenu,
                                               QStringLiteral("web-tab-article-menu"))
                     .isEmpty());
    EXPECT_TRUE(menus.menuFavor->isEnabled());
    EXPECT_FALSE(menus.menuFavor->isChecked());
    EXPECT_TRUE(menus.menuUnread->isEnabled());
    for (const char *name : { "menuShareWithNote", "menuOpenWebsite", "menuEditTags" })
        EXPECT_FALSE(named(name)->isEnabled()) << name;
    articleMenu->close();
    menus.menuFavor->trigger();
    EXPECT_TRUE(starredAtService(article));
    EXPECT_FALSE(listed->favored());

    // Text size: the tab's, counted for the tabs; the article view's stays.
    const qint64 previewSteps
        = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("previewsizefactor"));
    w.makeTLarger->trigger();
    w.makeTLarger->trigger();
    w.makeTSmaler->trigger();
    EXPECT_EQ(page->textSizeSteps(), 1);
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("tabwebviewtextfactor")),
        1);
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("previewsizefactor")),
        previewSteps);
    // A pinch on the tab's page changes its size once per gesture.
    const auto pinch = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(),
                                  QPointF(), QPointF(), value, QPointF());
        QApplication::sendEvent(page->webview(), &event);
    };
    pinch(Qt::ZoomNativeGesture, 0.3);
    pinch(Qt::ZoomNativeGesture, 0.3);
    EXPECT_EQ(page->textSizeSteps(), 2);
    pinch(Qt::EndNativeGesture, 0);
    pinch(Qt::ZoomNativeGesture, -0.3);
    EXPECT_EQ(page->textSizeSteps(), 1);
    pinch(Qt::EndNativeGesture, 0);

    // A page without an article: no state command, in either menu, by
    // menu or by key.
    controller.openUrlInTab(pages.url("/page"));
    ASSERT_EQ(tabs->count(), 3);
    tabs->setCurrentIndex(2);
    emit articleMenu->aboutToShow();
    for (const char *name : { "menuFavor", "menuUnread", "menuLike", "menuShare" })
        EXPECT_FALSE(named(name)->isEnabled()) << name;
    emit tray->trayMenu->aboutToShow();
    for (const char *name :
         { "menuFavorStatus", "menuUnreadStatus", "menuOpenWebsiteStatus", "menuEditTagsStatus" })
        EXPECT_FALSE(named(name)->isEnabled()) << name;
    QTest::keySequence(w.theWindow, menus.menuFavor->shortcut());
    EXPECT_FALSE(listed->favored());

    // Back in front of the article's tab, the tray stars it too.
    tabs->setCurrentIndex(1);
    emit tray->trayMenu->aboutToShow();
    EXPECT_TRUE(named("menuFavorStatus")->isEnabled());
    EXPECT_TRUE(named("menuFavorStatus")->isChecked());
    EXPECT_FALSE(named("menuOpenWebsiteStatus")->isEnabled());
}

TEST_F(MainWindowTest, toolbarArticleItemsFollowTheSelectionAndStarAtTheService)
{
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    MainWindowController &controller = *m_controller;
    const MainWindowWidgets &w = controller.widgets();
    auto *toolbar = w.theWindow->findChild<QToolBar *>(QStringLiteral("toolbar"));
    ASSERT_NE(toolbar, nullptr);
    const struct
    {
        const char *name;
        const char *toolTip;
    } items[] = {
        { "unreadItem", "Toggle unread state" },
        { "favorItem", "Toggle starred state" },
        { "shareItem", "Toggle shared state" },
        { "likeItem", "Toggle liked state" },
        { "commentItem", "Add a comment" },
        { "addNoteItem", "Add a Google Reader note" },
        { "removeNoteButton", "Remove selected note" },
        { "markFolderReadItem", "Mark all items of this feed as read" },
        { "nextUnreadItem", "Jump to next unread item" },
    };
    const QList<QAction *> onBar = toolbar->actions();
    qsizetype searchAt = -1;
    for (qsizetype i = 0; i < onBar.size(); ++i) {
        if (toolbar->widgetForAction(onBar[i]) == w.searchField)
            searchAt = i;
    }
    ASSERT_GE(searchAt, 0);
    qsizetype previous = -1;
    for (const auto &item : items) {
        auto *action = w.theWindow->findChild<QAction *>(QLatin1String(item.name));
        ASSERT_NE(action, nullptr) << item.name;
        EXPECT_EQ(action->toolTip(), QLatin1String(item.toolTip)) << item.name;
        const qsizetype at = onBar.indexOf(action);
        // In the listed order, all ahead of the search field.
        EXPECT_GT(at, previous) << item.name;
        EXPECT_LT(at, searchAt) << item.name;
        previous = at;
    }
    const auto named
        = [&](const char *name) { return w.theWindow->findChild<QAction *>(QLatin1String(name)); };
    const char *articleCommands[]
        = { "unreadItem", "favorItem", "shareItem", "likeItem", "commentItem", "removeNoteButton" };
    for (const char *name : articleCommands)
        EXPECT_FALSE(named(name)->isEnabled()) << name;

    // At the window's first size the search field still fits beside them.
    w.theWindow->resize(1100, 720);
    ASSERT_TRUE(spinUntil([&] { return w.theWindow->width() == 1100; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.searchField->isVisible());
    EXPECT_FALSE(test::saveScreenshot(w.theWindow, QStringLiteral("window-toolbar")).isEmpty());

    ASSERT_NO_FATAL_FAILURE(showStream(largestFeed()));
    EXPECT_TRUE(named("markFolderReadItem")->isEnabled());
    ArticlePtr article;
    ASSERT_NO_FATAL_FAILURE(selectFirstUnstarred(article));
    for (const char *name : { "favorItem", "shareItem", "likeItem" })
        EXPECT_TRUE(named(name)->isEnabled()) << name;
    EXPECT_EQ(named("commentItem")->isEnabled(), article->shared());
    // A feed holds none of the user's own notes.
    EXPECT_FALSE(named("removeNoteButton")->isEnabled());

    named("favorItem")->trigger();
    EXPECT_TRUE(starredAtService(article));
}

} // namespace
} // namespace tavik
