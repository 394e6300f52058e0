#include "app/articles/ArticleStateMenus.h"
#include "app/articles/ListMenus.h"
#include "app/balloons/StatusHud.h"
#include "app/core/NotificationRules.h"
#include "app/desktop/DBusInterface.h"
#include "app/desktop/DefaultReader.h"
#include "app/desktop/DesktopShell.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/window/MainWindowController.h"
#include "data/archives/AccountFolder.h"
#include "data/reader/AuthSheetPort.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEscaping.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleListStatements.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/GradientView.h"
#include "reading/ui/PlainText.h"
#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "sync/SyncState.h"
#include "tests/app/FakeNotificationServer.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/PrivateBus.h"
#include "tests/app/ReaderStandInTest.h"
#include "tests/common/CapturingLogger.h"
#include "tests/common/EventWatch.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/ReaderAccount.h"
#include "tools/ReaderRoute.h"
#include "tools/ReaderService.h"
#include "tools/TestHttpServer.h"
#include "tools/sharing/AccountServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QUndoStack>
#include <QWebEnginePage>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace tavik {
namespace {

TEST_F(MainWindowTest, firstStartSignsInSyncsListsAndShowsAnArticle)
{
    // The status line follows what the workers report on a tick a quarter of
    // a second apart, so a cycle shorter than a tick may show nothing: the
    // cycle's state-change list waits at the stand-in until the window has
    // shown the line and the stop image (or until it is plain they never
    // come). The stand-in's thread reads the marks.
    const auto statusShown = std::make_shared<std::atomic<bool>>(false);
    const auto stopShown = std::make_shared<std::atomic<bool>>(false);
    const QDeadlineTimer giveUp(30000);
    m_service.injectFailure("/reader/api/0/stream/items/ids",
                            { .matching = "kept-unread",
                              .heldUntil = [statusShown, stopShown, giveUp] {
                                  return (*statusShown && *stopShown) || giveUp.hasExpired();
                              } });
    const int firedBefore = m_refreshes->fired();
    m_controller = std::make_unique<MainWindowController>(options());
    MainWindowController &controller = *m_controller;
    const MainWindowWidgets &w = controller.widgets();
    w.theWindow->resize(1200, 800);

    // The sheet signs in against the stand-in's provider (its consent page
    // approves at once); the sidebar fills and the first cycle runs, with
    // the status line in the date label's place meanwhile. A busy event loop
    // may show and hide the line between two looks, so what the window
    // showed is recorded as the widgets are told it.
    const test::EventWatch statusWatch(w.updatinglabel, QEvent::Show,
                                       [statusShown](QEvent *) { *statusShown = true; });
    const test::EventWatch stopWatch(
        w.reloadToolbarButton, QEvent::DynamicPropertyChange, [&w, stopShown](QEvent *event) {
            if (static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "imageName"
                && w.reloadToolbarButton->property("imageName").toString() == "10stop")
                *stopShown = true;
        });
    ASSERT_TRUE(spinUntil(
        [&] { return controller.sidebar().nodeForKey(SyncContext::ReadingList) != nullptr; },
        60000));
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .stringForKey(QStringLiteral("googleIDHash"))
                     .isEmpty());
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstCycle(firedBefore, true));
    EXPECT_TRUE(statusShown->load());
    ASSERT_TRUE(spinUntil([&] { return !w.updatinglabel->isVisible(); }, 30000));
    EXPECT_TRUE(w.articledatelabel->isVisibleTo(w.theWindow));
    // The reload item showed "10stop" while the sync text showed, and is
    // back to its refresh image.
    EXPECT_TRUE(stopShown->load());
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

// A sharing result reaches the desktop's notices when they are on, else it
// is an alert on the window.
TEST_F(MainWindowTest, sharingResultsAreDesktopNoticesWhileNoticesAreOn)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    test::FakeNotificationServer server(bus.connect(), { QStringLiteral("body") });
    ASSERT_TRUE(server.start());
    AccountServices services;
    ASSERT_TRUE(services.start());
    test::EndpointOverride endpoint(services.origin(), { "instapaper" });
    UserDefaults::standardUserDefaults().setString(QStringLiteral("instapaperaccount"),
                                                   QStringLiteral("demo"));
    Keychain::defaultKeychain()->addGenericPassword(QStringLiteral("demo"), Keychain::serviceName(),
                                                    QStringLiteral("instapaper_demo"), true);
    TestHttpServer pages;
    ASSERT_TRUE(servePage(pages));
    MainWindowController::Options onBus = options();
    onBus.authSheet = std::make_shared<RefusingSheet>();
    onBus.startTimerThreads = false;
    onBus.sessionBus = bus.connect();
    m_controller = std::make_unique<MainWindowController>(onBus);
    DesktopNotifications &notifications = m_controller->desktopShell().notifications();
    ASSERT_TRUE(spinUntil([&] { return notifications.showWithNotification(); }));

    const MainWindowWidgets &w = m_controller->widgets();
    m_controller->openUrlInTab(pages.url("/page"));
    ASSERT_EQ(w.tabview->count(), 2);
    w.tabview->setCurrentIndex(1);
    QAction *instapaper = w.theWindow->findChild<QAction *>(QStringLiteral("instapaperItem"));
    ASSERT_NE(instapaper, nullptr);
    ASSERT_TRUE(instapaper->isEnabled());
    instapaper->trigger();
    ASSERT_TRUE(spinUntil([&] { return !server.notices.isEmpty(); }, 20000));
    EXPECT_EQ(server.notices.first().summary, QStringLiteral("Article posted"));
    EXPECT_EQ(server.notices.first().body,
              QStringLiteral("This article has been posted to your Instapaper account."));
    ASSERT_EQ(services.savedItems().size(), 1);
    EXPECT_EQ(services.savedItems().first().url, pages.url("/page").toString());
    EXPECT_EQ(w.theWindow->findChild<QMessageBox *>(QStringLiteral("sharingAlert")), nullptr);

    // With notices off the same result is an alert.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("usegrowl"),
                                                   QStringLiteral("NO"));
    ASSERT_FALSE(notifications.showWithNotification());
    instapaper->trigger();
    ASSERT_TRUE(spinUntil(
        [&] { return w.theWindow->findChild<QMessageBox *>(QStringLiteral("sharingAlert")); },
        20000));
    EXPECT_EQ(w.theWindow->findChild<QMessageBox *>(QStringLiteral("sharingAlert"))->text(),
              QStringLiteral("Article posted"));
    delete w.theWindow->findChild<QMessageBox *>(QStringLiteral("sharingAlert"));
    MainThread::resetQuittingForTests();
}

// Signing in with another account than the stored one relaunches the
// program on the new account's folder and leaves the old one as it was.
TEST_F(MainWindowTest, accountChangeRelaunchesAndLeavesTheOldFolder)
{
    const QString oldAccount = QStringLiteral("someone.else@example.com");
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("googleID"), oldAccount);
    defaults.setString(QStringLiteral("googleIDHash"),
                       GoogleConnector::generateHashForString(oldAccount));
    const QString oldFolder = AccountFolder::createdPath();
    ASSERT_FALSE(oldFolder.isEmpty());
    QFile kept(oldFolder + QStringLiteral("/allSubscriptions.db"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("the old account's subscriptions");
    kept.close();

    // Nothing of the old account's is stored there, so the sheet signs in
    // to the stand-in, whose account is another.
    m_controller = std::make_unique<MainWindowController>(options());
    ASSERT_TRUE(spinUntil([this] { return m_quits == 1; }, 90000));
    EXPECT_NE(defaults.stringForKey(QStringLiteral("googleID")), oldAccount);
    EXPECT_EQ(
        defaults.stringForKey(QStringLiteral("googleIDHash")),
        GoogleConnector::generateHashForString(defaults.stringForKey(QStringLiteral("googleID"))));
    EXPECT_EQ(m_launched, QStringList { QCoreApplication::applicationFilePath() });
    EXPECT_EQ(qEnvironmentVariable("relaunchFromPid"),
              QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the old account's subscriptions"));
    EXPECT_NE(AccountFolder::path(), oldFolder);
    qunsetenv("relaunchFromPid");
    MainThread::resetQuittingForTests();
}

// Every YOUR STUFF box takes its own row out of the sidebar and puts it
// back; the first box takes the whole section.
TEST_F(MainWindowTest, everyYourStuffBoxShowsAndHidesItsRow)
{
    openWithoutSignIn();
    m_controller->showPreferences();
    auto *preferences = m_controller->theWindow()->findChild<PreferencesWindowController *>();
    ASSERT_NE(preferences, nullptr);
    Sidebar &sidebar = m_controller->sidebar();
    const auto rows = [&sidebar] {
        QStringList keys;
        for (const SidebarNodePtr &node : sidebar.getChildrenForNode(QStringLiteral("1")))
            keys.append(node->nodeKey());
        return keys;
    };
    const QString allItems = QStringLiteral("user/-/state/com.google/reading-list");
    const QString allUnread = allItems + QStringLiteral("?xt=user/-/state/com.google/read");
    const QString starred = QStringLiteral("user/-/state/com.google/starred");
    const QString recommended = QStringLiteral("pop/topic/top/language/en");
    const QString search = QStringLiteral("1.5");
    const QStringList all { allItems, allUnread, starred, recommended, search };
    // Without a sign-in the rows come from the defaults alone.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("preferencesyourstuffitemschanged"));
    ASSERT_EQ(rows(), all);
    const struct
    {
        const char *key;
        QString row;
    } boxes[] = {
        { "sidebaritems11", allItems },     { "sidebaritems12", allUnread },
        { "sidebaritems13", starred },      { "sidebaritems19", search },
        { "sidebaritems191", recommended },
    };
    for (const auto &box : boxes) {
        auto *check
            = qobject_cast<QCheckBox *>(preferences->controlFor(QString::fromLatin1(box.key)));
        ASSERT_NE(check, nullptr) << box.key;
        check->setChecked(true);
        ASSERT_NE(sidebar.nodeForKey(box.row), nullptr) << box.key;
        EXPECT_EQ(check->text(), sidebar.nodeForKey(box.row)->caption()) << box.key;
        check->setChecked(false);
        QStringList without = all;
        without.removeAll(box.row);
        EXPECT_EQ(rows(), without) << box.key;
        check->setChecked(true);
        EXPECT_EQ(rows(), all) << box.key;
    }
    auto *section
        = qobject_cast<QCheckBox *>(preferences->controlFor(QStringLiteral("sidebaritems1")));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->text(), sidebar.nodeForKey(QStringLiteral("1"))->caption());
    section->setChecked(false);
    EXPECT_EQ(sidebar.nodeForKey(QStringLiteral("1")), nullptr);
    EXPECT_EQ(sidebar.roots().constFirst()->nodeKey(), QStringLiteral("2"));
    section->setChecked(true);
    EXPECT_EQ(sidebar.roots().constFirst()->nodeKey(), QStringLiteral("1"));
    EXPECT_EQ(rows(), all);
    MainThread::resetQuittingForTests();
}

// A font chosen for the list reaches the list at once, with the row height
// that fits it.
TEST_F(MainWindowTest, aChosenListFontSetsTheListsFontAndRowHeight)
{
    openWithoutSignIn();
    ArticlesTableView *table = m_controller->articlesTable();
    const int before = table->verticalHeader()->defaultSectionSize();
    m_controller->showPreferences();
    auto *preferences = m_controller->theWindow()->findChild<PreferencesWindowController *>();
    ASSERT_NE(preferences, nullptr);
    QFont font = QApplication::font();
    font.setPointSizeF(24);
    preferences->changeArticleFont(font);
    EXPECT_EQ(table->font().pointSizeF(), 24);
    EXPECT_GT(table->verticalHeader()->defaultSectionSize(), before);
    EXPECT_GE(table->verticalHeader()->defaultSectionSize(),
              QFontMetrics(table->font()).lineSpacing());
    MainThread::resetQuittingForTests();
}

// The star from the Article menu, its undo and redo: the row, the listed
// article and the service follow each step, under one undo name.
TEST_F(MainWindowTest, articleMenuStarUndoAndRedo)
{
    const int firedBefore = m_refreshes->fired();
    m_controller = std::make_unique<MainWindowController>(options());
    MainWindowController &controller = *m_controller;
    ASSERT_NO_FATAL_FAILURE(waitForTheFirstCycle(firedBefore, true));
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
    ASSERT_EQ(DBusInterface::forward(bus.connect(), { QStringLiteral("Subscribe"), feed }),
              DBusInterface::Forwarded::Taken);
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

    // A note from outside opens the sheet once; while it is open a second
    // one only raises it and is refused, the typed text kept.
    const auto note = [&](const QString &text) {
        return DBusInterface::forward(bus.connect(), { QStringLiteral("NewNote"), text });
    };
    ASSERT_EQ(note(QStringLiteral("first")), DBusInterface::Forwarded::Taken);
    const auto sheets = [&] {
        QList<QWidget *> open;
        for (QWidget *sheet :
             m_controller->theWindow()->findChildren<QWidget *>(QStringLiteral("addNotesPanel"))) {
            if (sheet->isVisible())
                open.append(sheet);
        }
        return open;
    };
    ASSERT_EQ(sheets().size(), 1);
    auto *text = sheets().first()->findChild<QPlainTextEdit *>(QStringLiteral("addNotesNote"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("first"));
    text->setPlainText(QStringLiteral("typed"));
    EXPECT_EQ(note(QStringLiteral("second")), DBusInterface::Forwarded::Refused);
    EXPECT_EQ(sheets().size(), 1);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("typed"));
    qobject_cast<QDialog *>(sheets().first())->reject();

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
    const QString website = sampleWebsite(feed);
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

    // A feed of more than a page lists exactly the store's first page by
    // title, in the store's order, and shows it so.
    const QString feed = largestFeed();
    ASSERT_GT(single(QStringLiteral("select count(*) from articles where sourceID = ?"), { feed })
                  .toInt(),
              ArticleListStatements::PageSize);
    ASSERT_NO_FATAL_FAILURE(showFeed(feed));
    QStringList firstPage;
    QStringList firstTitles;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT postID, title FROM articles WHERE sourceID = ? "
                            "ORDER BY title ASC, postID ASC LIMIT ?"),
             { feed, ArticleListStatements::PageSize })) {
        firstPage.append(row.stringForColumn(QStringLiteral("postID")));
        firstTitles.append(row.stringForColumn(QStringLiteral("title")));
    }
    QStringList listed;
    QStringList shown;
    const QAbstractItemModel *rows = controller.articlesTable()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        listed.append(list.arrangedObjectAt(row)->postID());
        shown.append(rows->index(row, ArticleTableModel::Title).data().toString());
    }
    EXPECT_EQ(listed, firstPage);
    EXPECT_EQ(shown, firstTitles);
    EXPECT_FALSE(
        test::saveScreenshot(controller.theWindow(), QStringLiteral("list-sorted-by-title"))
            .isEmpty());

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

// Names from the service are shown as written wherever the window shows them:
// never read as markup (an <img> would load a local file), never with "&"
// taken for a shortcut.
TEST_F(MainWindowTest, hostileFeedAndAuthorNamesShowAsWritten)
{
    const QString feedTitle = QStringLiteral("Feed <img src=\"file:///dev/zero\"> & <b>Co</b>");
    const QString author = QStringLiteral("<img src=\"/dev/zero\"> Ann & Bob");
    const QString title = QStringLiteral("<i>Breaking</i> &amp; news");
    QString streamId;
    m_service.withState([&](ReaderServiceState &state) {
        ReaderAccount &account = *state.account;
        QList<qint64> ids;
        for (const SampleItem &item : account.items()) {
            // A feed outside folders: its row is right under the feeds' heading.
            if (streamId.isEmpty() && item.streamId.startsWith(QLatin1String("feed/"))
                && account.isSubscribed(item.streamId)
                && account.feed(item.streamId)->folders.isEmpty())
                streamId = item.streamId;
            if (!streamId.isEmpty() && item.streamId == streamId)
                ids.append(item.id);
        }
        ASSERT_FALSE(streamId.isEmpty());
        account.feed(streamId)->title = feedTitle;
        for (const qint64 id : ids) {
            SampleItem *item = account.item(id);
            item->originTitle = feedTitle;
            item->author = author;
            item->title = title;
        }
    });
    ASSERT_FALSE(streamId.isEmpty());
    ASSERT_NO_FATAL_FAILURE(signInAndSync(options()));
    m_controller->sidebar().expandItem(QStringLiteral("2"));
    ASSERT_NO_FATAL_FAILURE(showStream(streamId));
    MainWindowController &controller = *m_controller;
    const MainWindowWidgets &w = controller.widgets();
    ArticleListModel &list = controller.articlesArrayController();
    // The list shown before may still be there until the feed's has loaded.
    ASSERT_TRUE(spinUntil(
        [&] {
            return !controller.articleList().isLoadingArticles() && list.count() > 0
                && list.arrangedObjectAt(0)->feed() == feedTitle;
        },
        30000));
    controller.articlesTable()->selectRow(0);
    ASSERT_TRUE(spinUntil([&] { return !list.selectedObjects().isEmpty(); }, 30000));
    ASSERT_EQ(list.selectedObjects().first()->feed(), feedTitle);

    // Labels: plain, showing the names themselves.
    for (const QLabel *label : { w.articleauthorlabel, w.articledatelabel, w.updatinglabel })
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    EXPECT_EQ(w.articleauthorlabel->text(), feedTitle + QStringLiteral(" - ") + author);

    // Tooltips: the converted form, in the list and in the sidebar.
    const QAbstractItemModel *rows = controller.articlesTable()->model();
    const struct
    {
        int column;
        QString text;
    } cells[] = {
        { ArticleTableModel::Title, list.selectedObjects().first()->title() },
        { ArticleTableModel::Author, author },
        { ArticleTableModel::Subscription, feedTitle },
    };
    for (const auto &cell : cells) {
        EXPECT_EQ(rows->index(0, cell.column).data(Qt::ToolTipRole).toString(),
                  Qt::convertFromPlainText(cell.text))
            << cell.column;
    }
    const QModelIndex feedRow = controller.sidebarView()->currentIndex();
    ASSERT_EQ(feedRow.data(Qt::DisplayRole).toString(), feedTitle);
    EXPECT_EQ(feedRow.data(Qt::ToolTipRole).toString(), Qt::convertFromPlainText(feedTitle));

    // Menus: every "&" doubled, so the item reads as the name.
    const QString menuTitle = QString(feedTitle).replace(QLatin1Char('&'), QLatin1String("&&"));
    const auto hasItem = [&](const QList<QAction *> &actions) {
        return std::any_of(actions.begin(), actions.end(),
                           [&](const QAction *action) { return action->text() == menuTitle; });
    };
    auto *listMenus = controller.findChild<ListMenus *>();
    ASSERT_NE(listMenus, nullptr);
    listMenus->updateSearchScopeMenu();
    EXPECT_TRUE(hasItem(listMenus->searchScopeMenu()->findChildren<QAction *>()));
    SubscriptionManager *manager = controller.subscriptions();
    SidebarNodePtr folder;
    for (const SidebarNodePtr &node : controller.sidebar().getChildrenForNode("3")) {
        if (node->nodeType() == SidebarNode::Folder)
            folder = node;
    }
    ASSERT_NE(folder, nullptr);
    manager->sidebarSelectionHasChangedOnMain(folder);
    EXPECT_TRUE(hasItem(manager->subscriptionsMenu()->actions()));
    EXPECT_EQ(PlainText::fromMenuText(menuTitle), feedTitle);

    // The removal alert names the feed as written.
    controller.sidebar().selectItem(streamId);
    ASSERT_TRUE(spinUntil([&] { return controller.selectedNodeKey() == streamId; }, 30000));
    manager->removeButtonClicked();
    auto *alert = qobject_cast<QMessageBox *>(manager->openSheet());
    ASSERT_NE(alert, nullptr);
    bool named = false;
    for (const QLabel *label : alert->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        named = named || label->text().contains(feedTitle);
    }
    EXPECT_TRUE(named);
    alert->button(QMessageBox::Cancel)->click();

    // A desktop notification escapes when its server reads markup.
    EXPECT_EQ(NotificationRules::bodyForServer(
                  NotificationRules::announcingBody({}, true, title, feedTitle), true),
              (feedTitle + QLatin1Char('\n') + title).toHtmlEscaped());

    // A web page's title on its tab.
    TestHttpServer pages;
    pages.route("GET", "/page",
                TestHttpResponse::text(200, "<title>R&amp;D &lt;b&gt;tab&lt;/b&gt;</title>",
                                       "text/html; charset=utf-8"));
    ASSERT_TRUE(pages.start());
    controller.openUrlInTab(pages.url("/page"));
    ASSERT_EQ(w.tabview->count(), 2);
    EXPECT_TRUE(spinUntil(
        [&] { return w.tabview->tabText(1) == QStringLiteral("R&&D <b>tab</b>"); }, 30000));
}

// The View menu's item of `menu` titled `title`.
QAction *viewMenuItem(QMainWindow *window, const QString &menu, const QString &title)
{
    for (QAction *action : window->menuBar()->actions()) {
        if (!action->menu() || action->text() != QLatin1String("&View"))
            continue;
        for (QAction *item : action->menu()->actions()) {
            if (!item->menu() || item->text() != menu)
                continue;
            for (QAction *entry : item->menu()->actions()) {
                if (entry->text() == title)
                    return entry;
            }
        }
    }
    return nullptr;
}

// Another row's selection empties the article view before its list shows;
// the sidebar's reload, which selects the same row again, keeps the
// article. "0" on a feed opens the feed's website, and three columns put
// author and feed into the title's second line.
TEST_F(MainWindowTest, aNewRowClearsTheArticleAndAFeedsZeroOpensItsWebsite)
{
    // Every third article has a Japanese title, drawn in a fallback font.
    m_service.withState([](ReaderServiceState &state) {
        QList<qint64> ids;
        for (const SampleItem &item : state.account->items())
            ids.append(item.id);
        for (qsizetype i = 0; i < ids.size(); i += 3)
            state.account->item(ids[i])->title.prepend(QStringLiteral("東京の天気 "));
    });
    MainWindowController::Options quiet = options();
    quiet.startTimerThreads = false;
    ASSERT_NO_FATAL_FAILURE(signInAndSync(quiet));
    MainWindowController &controller = *m_controller;
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), false);
    const QString feed = largestFeed();
    ASSERT_NO_FATAL_FAILURE(showStream(feed));
    // The saved row's list stays until the feed's arrives.
    ArticleListModel &list = controller.articlesArrayController();
    ASSERT_TRUE(spinUntil(
        [&] {
            return !controller.articleList().isLoadingArticles() && list.count() > 0
                && list.arrangedObjectAt(0)->sourceID() == feed;
        },
        30000));
    ArticlePtr article;
    ASSERT_NO_FATAL_FAILURE(selectFirstUnstarred(article));
    PreviewWebview *preview = controller.webview();
    const auto showsArticle
        = [&] { return preview->previewContent().contains(article->title().toHtmlEscaped()); };
    ASSERT_TRUE(spinUntil(showsArticle, 10000));

    controller.reloadSidebarAction();
    spinUntil([] { return false; }, 500);
    EXPECT_TRUE(showsArticle());

    // Three columns: the list beside the article, author and feed gone
    // from the columns; two columns bring them back as the defaults say.
    QMainWindow *window = controller.theWindow();
    ArticlesTableView *table = controller.articlesTable();
    QAction *threeColumns
        = viewMenuItem(window, QStringLiteral("Layout"), QStringLiteral("Three Columns"));
    QAction *below
        = viewMenuItem(window, QStringLiteral("Layout"), QStringLiteral("Preview Below List"));
    ASSERT_NE(threeColumns, nullptr);
    ASSERT_NE(below, nullptr);
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("artTabColAuthor"), false);
    threeColumns->trigger();
    EXPECT_TRUE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabauthor")));
    EXPECT_TRUE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabsubs")));
    EXPECT_FALSE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabtitle")));
    spinUntil([] { return false; }, 1000);
    EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("window-three-columns")).isEmpty());
    // Each row shows its title's second line, also where the title is drawn
    // in a taller fallback font: the bottom quarter of the cell has ink.
    {
        const int titleColumn
            = ArticleTableModel::columnForIdentifier(QStringLiteral("articletabtitle"));
        const QImage shown = table->viewport()->grab().toImage();
        int japanese = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, titleColumn);
            const QRect cell = table->visualRect(index);
            if (!shown.rect().contains(cell))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            ASSERT_EQ(text.count(QLatin1Char('\n')), 1) << text.toStdString();
            if (text.contains(QStringLiteral("東京")))
                ++japanese;
            const QColor background = shown.pixelColor(cell.right() - 1, cell.bottom());
            int ink = 0;
            for (int y = cell.bottom() - cell.height() / 4; y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    if (std::abs(c.lightness() - background.lightness()) > 80)
                        ++ink;
                }
            }
            EXPECT_GT(ink, 20) << "row " << row << ": " << text.toStdString();
        }
        EXPECT_GT(japanese, 0);
    }
    below->trigger();
    EXPECT_TRUE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabauthor")));
    EXPECT_FALSE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabsubs")));
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("artTabColAuthor"), true);
    threeColumns->trigger();
    below->trigger();
    EXPECT_FALSE(table->isColumnHiddenByIdentifier(QStringLiteral("articletabauthor")));

    // The feed's row has the keys: "0" is its website as the service tells
    // it, not the article's.
    const QString website = sampleWebsite(feed);
    ASSERT_FALSE(website.isEmpty());
    ASSERT_NE(QUrl(website), QUrl(article->linkurl()));
    m_opened.clear();
    QTreeView *sidebarView = controller.sidebarView();
    sidebarView->setFocus();
    QTest::keyClick(sidebarView, Qt::Key_0);
    ASSERT_TRUE(spinUntil([&] { return !m_opened.isEmpty(); }, 30000));
    EXPECT_EQ(m_opened, QList<QUrl> { QUrl(website) });

    controller.sidebar().selectItem(SyncContext::ReadingList);
    EXPECT_TRUE(spinUntil([&] { return preview->previewContent().isEmpty(); }, 10000));
}

// The menu bar's and the tray's mark-all-read follow the selected row like
// the toolbar's: off before a row is chosen and on a tag, on for a feed,
// where the tray's marks the feed read at the service. A read from the
// tray's pop-up list goes through the window, so the badges and the title
// follow it.
TEST_F(MainWindowTest, theTraysCommandsActOnTheWindowsRowAndCounts)
{
    ClickableStatusItem *tray = nullptr;
    QAction *menuItem = nullptr;
    QAction *trayItem = nullptr;
    ASSERT_NO_FATAL_FAILURE(signInAndSyncWithTray(tray, [&] {
        QMainWindow *window = m_controller->theWindow();
        menuItem = window->findChild<QAction *>(QStringLiteral("menumarkAllReadItem"));
        trayItem = window->findChild<QAction *>(QStringLiteral("menumarkAllReadItemStatus"));
        ASSERT_NE(menuItem, nullptr);
        ASSERT_NE(trayItem, nullptr);
        EXPECT_FALSE(menuItem->isEnabled());
        EXPECT_FALSE(trayItem->isEnabled());
    }));
    ASSERT_NE(menuItem, nullptr);
    ASSERT_NE(trayItem, nullptr);
    QMainWindow *window = m_controller->theWindow();
    ASSERT_TRUE(tray->trayMenu);
    EXPECT_TRUE(tray->trayMenu->actions().contains(trayItem));

    // The pop-up list's double click reads the article through the window.
    StatusHud &hud = *m_controller->statusHud();
    ASSERT_TRUE(spinUntil([&] { return !hud.latestUnreadArticles().isEmpty(); }, 30000));
    Sidebar &sidebar = m_controller->sidebar();
    const qint64 before = sidebar.getBadge(SyncContext::ReadingList);
    ASSERT_GT(before, 1);
    emit tray->middleClicked(QPoint(600, 4), true);
    ASSERT_NE(hud.attachedWindow(), nullptr);
    QListView *list = hud.attachedTable();
    list->setCurrentIndex(list->model()->index(0, 0));
    emit list->doubleClicked(list->currentIndex());
    ASSERT_TRUE(
        spinUntil([&] { return sidebar.getBadge(SyncContext::ReadingList) == before - 1; }, 10000));
    EXPECT_TRUE(spinUntil(
        [&] {
            return window->windowTitle() == QStringLiteral("Tavik - (%1 unread)").arg(before - 1);
        },
        10000))
        << window->windowTitle().toStdString();

    QString tag;
    for (const SidebarNodePtr &node : sidebar.getChildrenForNode("4"))
        tag = node->nodeKey();
    ASSERT_FALSE(tag.isEmpty());
    sidebar.expandItem(QStringLiteral("4"));
    sidebar.selectItem(tag);
    ASSERT_TRUE(spinUntil([&] { return !trayItem->isEnabled(); }, 10000));
    EXPECT_FALSE(menuItem->isEnabled());

    const QString feed = largestFeed();
    ASSERT_NO_FATAL_FAILURE(showStream(feed));
    ASSERT_TRUE(spinUntil([&] { return trayItem->isEnabled(); }, 10000));
    EXPECT_TRUE(menuItem->isEnabled());
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("dontwarnforallread"), true);
    m_service.clearRequests();
    trayItem->trigger();
    EXPECT_TRUE(spinUntil(
        [&] {
            for (const TestHttpRequest &request :
                 m_service.requests("/reader/api/0/mark-all-as-read")) {
                if (QByteArray::fromPercentEncoding(request.body).contains("s=" + feed.toUtf8()))
                    return true;
            }
            return false;
        },
        30000));
}

// Alt held at launch makes the whole window log verbosely: the key map's
// "keydown" line appears then, and only then.
TEST_F(MainWindowTest, altAtLaunchLogsTheKeysVerbosely)
{
    const struct
    {
        Qt::KeyboardModifiers held;
        bool logged;
    } cases[] = { { Qt::AltModifier, true }, { Qt::NoModifier, false } };
    for (const auto &c : cases) {
        MainWindowController::Options launch = options();
        launch.authSheet = std::make_shared<RefusingSheet>();
        launch.startTimerThreads = false;
        launch.launchModifiers = [held = c.held] { return held; };
        m_controller = std::make_unique<MainWindowController>(launch);
        test::LogCapture log;
        ArticlesTableView *table = m_controller->articlesTable();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_J);
        bool keydown = false;
        for (const QString &line : log.texts())
            keydown = keydown || line.startsWith(QLatin1String("keydown: j 106 0 "));
        EXPECT_EQ(keydown, c.logged) << log.texts().join(QLatin1Char('\n')).toStdString();
        spinUntil([this] { return m_controller->notVerifiedAlert() != nullptr; }, 10000);
        m_controller.reset();
    }
}

} // namespace
} // namespace tavik
