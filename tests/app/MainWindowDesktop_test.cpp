#include "app/balloons/StatusHud.h"
#include "app/desktop/DesktopNotifications.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/StatusItem.h"
#include "app/preferences/PreferencesWindowController.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/archives/WritesOnTheirWay.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "tests/app/FakeNotificationServer.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/app/PrivateBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <csignal>

namespace tavik {
namespace {

// A tray whose middle clicks the test makes.
class TestTray : public StatusItem
{
public:
    void setImage(const QString &) override { }
    void setTitle(const QString &) override { }
    void setMenu(QMenu *) override { }
    void popUpMenu() override { }
};

// The unread count as the reading list's badge, the window's title and the
// store tell it.
struct UnreadCounts
{
    qint64 badge;
    QString title;
    int stored;
};

// A click on a notice or a double click in the tray's pop-up reads the
// article it names once: one the user has read in the list since it was
// announced is not counted again, one still unread is counted.
TEST_F(MainWindowTest, aNoticeOrPopUpClickCountsTheReadOnlyWhileTheArticleIsUnread)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    test::FakeNotificationServer server(bus.connect(), { QStringLiteral("body") });
    ASSERT_TRUE(server.start());
    // Links go to the browser, which the test stands in for.
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), false);
    TestTray *tray = nullptr;
    MainWindowController::Options onBus = options();
    onBus.sessionBus = bus.connect();
    onBus.makeStatusItem = [&tray] {
        auto item = std::make_unique<TestTray>();
        tray = item.get();
        return item;
    };
    ASSERT_NO_FATAL_FAILURE(signInAndSync(std::move(onBus)));
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(m_controller->desktopShell().notifications().showWithNotification());
    ASSERT_NO_FATAL_FAILURE(showStream(SyncContext::ReadingList));
    ArticleListModel &list = m_controller->articlesArrayController();
    ASSERT_TRUE(spinUntil([&] { return !m_controller->articleList().isLoadingArticles(); }, 30000));
    StatusHud &hud = *m_controller->statusHud();
    ASSERT_TRUE(spinUntil([&] { return !hud.latestUnreadArticles().isEmpty(); }, 30000));

    // Articles the pop-up offers and the list shows, two for each way in.
    const auto listedRow = [&list](const QString &postID) {
        for (qsizetype row = 0; row < list.count(); ++row) {
            if (list.arrangedObjectAt(row)->postID() == postID)
                return row;
        }
        return qsizetype(-1);
    };
    QList<ArticlePtr> offered;
    for (const ArticlePtr &article : hud.latestUnreadArticles()) {
        if (listedRow(article->postID()) >= 0)
            offered.append(article);
    }
    ASSERT_GE(offered.size(), 4);

    Sidebar &sidebar = m_controller->sidebar();
    QMainWindow *window = m_controller->theWindow();
    const auto counts = [&] {
        return UnreadCounts { sidebar.getBadge(SyncContext::ReadingList), window->windowTitle(),
                              SyncEngine::getUnreadCountFromDB() };
    };
    const auto titleFor
        = [](qint64 count) { return QStringLiteral("Tavik - (%1 unread)").arg(count); };
    const auto storedUnread = [](const ArticlePtr &article) {
        return single(QStringLiteral("select unread from articles where postID = ?"),
                      { article->postID() })
            == QStringLiteral("1");
    };
    const auto readAtService = [this](const ArticlePtr &article) {
        const QByteArray itemId = article->postID().section(QLatin1Char('/'), -1).toLatin1();
        for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
            const QByteArray body = QByteArray::fromPercentEncoding(request.body);
            if (body.contains(itemId) && body.contains("a=user/-/state/com.google/read"))
                return true;
        }
        return false;
    };

    // Each notice is sent as a new article's is: with an archived copy.
    QHash<QString, uint> noticeOf;
    const auto announce = [&](const ArticlePtr &article) {
        const qsizetype sent = server.notices.size();
        m_controller->growlNotify(KeyedArchiver::archivedDataWithRootObject(article),
                                  QStringLiteral("New article"), article->title(),
                                  QStringLiteral("New articles"), 0);
        ASSERT_TRUE(spinUntil([&] { return server.notices.size() == sent + 1; }, 10000));
        noticeOf.insert(article->postID(), server.notices.last().id);
    };
    const auto clickNotice
        = [&](const ArticlePtr &article) { server.click(noticeOf.value(article->postID())); };
    const auto doubleClickInPopUp = [&](const ArticlePtr &article) {
        if (!hud.attachedWindow())
            emit tray->middleClicked(QPoint(600, 4), true);
        ASSERT_NE(hud.attachedWindow(), nullptr);
        const qsizetype row = hud.latestUnreadArticles().indexOf(article);
        ASSERT_GE(row, 0);
        QListView *table = hud.attachedTable();
        table->setCurrentIndex(table->model()->index(int(row), 0));
        emit table->doubleClicked(table->currentIndex());
    };

    const struct
    {
        const char *way;
        std::function<void(const ArticlePtr &)> before;
        std::function<void(const ArticlePtr &)> click;
    } ways[] = {
        { "notice", announce, clickNotice },
        { "pop-up", {}, doubleClickInPopUp },
    };
    for (qsizetype index = 0; index < qsizetype(std::size(ways)); ++index) {
        const auto &way = ways[index];
        const ArticlePtr readFirst = offered.at(2 * index);
        const ArticlePtr stillUnread = offered.at(2 * index + 1);
        ASSERT_TRUE(storedUnread(readFirst) && storedUnread(stillUnread)) << way.way;
        if (way.before) {
            ASSERT_NO_FATAL_FAILURE(way.before(readFirst)) << way.way;
            ASSERT_NO_FATAL_FAILURE(way.before(stillUnread)) << way.way;
        }
        const UnreadCounts start = counts();
        ASSERT_EQ(start.title, titleFor(start.badge)) << way.way;

        // The user reads one of them in the list first.
        m_controller->articlesTable()->selectRow(int(listedRow(readFirst->postID())));
        ASSERT_TRUE(spinUntil(
            [&] {
                const UnreadCounts now = counts();
                return now.stored == start.stored - 1 && now.badge == start.badge - 1;
            },
            10000))
            << way.way;

        ASSERT_NO_FATAL_FAILURE(way.click(readFirst)) << way.way;
        ASSERT_NO_FATAL_FAILURE(way.click(stillUnread)) << way.way;
        // The clicks are carried out in their order: once the second has
        // reached the service, the badge corrections of both wait on the
        // main thread.
        ASSERT_TRUE(spinUntil([&] { return readAtService(stillUnread); }, 10000)) << way.way;
        QCoreApplication::processEvents();
        const UnreadCounts end = counts();
        EXPECT_EQ(end.stored, start.stored - 2) << way.way;
        EXPECT_EQ(end.badge, start.badge - 2) << way.way;
        EXPECT_EQ(end.title, titleFor(start.badge - 2)) << way.way;
        EXPECT_FALSE(storedUnread(stillUnread)) << way.way;
        EXPECT_TRUE(spinUntil([&] { return m_opened.contains(QUrl(stillUnread->linkurl())); }))
            << way.way;
    }
}

// After a pass the badges are the service's counts whenever the window
// moved them since the counts were last applied, also when the counts did
// not change, once the service had every read the window counted. An
// article read at the service (another device) and then through its notice
// here, before the throttled reconciliation brought the read in, ends
// counted once; a read the service has not taken yet, waiting in the offline
// queue, stays counted.
TEST_F(MainWindowTest, afterAPassTheBadgesAreTheServicesOnceItHasEveryRead)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    test::FakeNotificationServer server(bus.connect(), { QStringLiteral("body") });
    ASSERT_TRUE(server.start());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("openurlsintabs"), false);
    // Every pass is one the test asks for.
    defaults.setDouble(QStringLiteral("syncinterval"), 600);
    MainWindowController::Options onBus = options();
    onBus.sessionBus = bus.connect();
    ASSERT_NO_FATAL_FAILURE(signInAndSync(std::move(onBus)));
    ASSERT_TRUE(m_controller->desktopShell().notifications().showWithNotification());
    ASSERT_NO_FATAL_FAILURE(showStream(SyncContext::ReadingList));
    ArticleListModel &list = m_controller->articlesArrayController();
    ASSERT_TRUE(spinUntil([&] { return !m_controller->articleList().isLoadingArticles(); }, 30000));
    Sidebar &sidebar = m_controller->sidebar();

    // One pass, from its start to its end.
    const auto pass = [this] {
        m_service.clearRequests();
        m_controller->engine().refresh().reloadFeedsManually();
        return spinUntil(
            [this] {
                return !m_service.requests("/reader/api/0/unread-count").isEmpty()
                    && m_controller->engine().isIdle();
            },
            60000);
    };
    const auto itemId = [](const ArticlePtr &article) {
        return qint64(article->postID().section(QLatin1Char('/'), -1).toULongLong(nullptr, 16));
    };
    const auto unreadAtService = [this](const QString &stream) {
        int count = 0;
        m_service.withState(
            [&](ReaderServiceState &state) { count = state.account->unreadCount(stream); });
        return count;
    };
    // The window's badges of the article's streams less the service's counts.
    const auto badgesOverService = [&](const ArticlePtr &article) {
        QList<qint64> over;
        for (const QString &key : { SyncContext::ReadingList, article->sourceID() })
            over.append(sidebar.getBadge(key) - unreadAtService(key));
        return over;
    };
    const QList<qint64> equal { 0, 0 };
    const QList<qint64> oneBelow { -1, -1 };
    const auto storedUnread = [](const ArticlePtr &article) {
        return single(QStringLiteral("select unread from articles where postID = ?"),
                      { article->postID() })
            == QStringLiteral("1");
    };
    const auto readRequested = [this](const ArticlePtr &article) {
        const QByteArray id = article->postID().section(QLatin1Char('/'), -1).toLatin1();
        for (const TestHttpRequest &request : m_service.requests("/reader/api/0/edit-tag")) {
            const QByteArray body = QByteArray::fromPercentEncoding(request.body);
            if (body.contains(id) && body.contains("a=user/-/state/com.google/read"))
                return true;
        }
        return false;
    };
    // Two unread articles of the list, of feeds with a badge.
    QList<ArticlePtr> unread;
    for (qsizetype row = 0; row < list.count() && unread.size() < 2; ++row) {
        const ArticlePtr article = list.arrangedObjectAt(row);
        if (storedUnread(article) && sidebar.getBadge(article->sourceID()) > 1)
            unread.append(article);
    }
    ASSERT_EQ(unread.size(), 2);
    ASSERT_TRUE(pass());
    ASSERT_EQ(badgesOverService(unread.at(0)), equal);

    // Read at the service; the next pass has the counts, not the read.
    const ArticlePtr readElsewhere = unread.at(0);
    m_service.withState([&](ReaderServiceState &state) {
        SampleItem *item = state.account->item(itemId(readElsewhere));
        ASSERT_NE(item, nullptr);
        state.account->addStream(*item, QStringLiteral("state/com.google/read"),
                                 QDateTime::currentMSecsSinceEpoch() * 1000);
    });
    ASSERT_TRUE(pass());
    ASSERT_EQ(badgesOverService(readElsewhere), equal);
    ASSERT_TRUE(storedUnread(readElsewhere));
    const int readingListAtService = unreadAtService(SyncContext::ReadingList);

    // Its notice, clicked: the store still has it unread, so the window
    // counts the read once more.
    m_controller->growlNotify(KeyedArchiver::archivedDataWithRootObject(readElsewhere),
                              QStringLiteral("New article"), readElsewhere->title(),
                              QStringLiteral("New articles"), 0);
    ASSERT_TRUE(spinUntil([&] { return server.notices.size() == 1; }, 10000));
    server.click(server.notices.last().id);
    // Until its write is done the service may not have it.
    ASSERT_TRUE(spinUntil(
        [&] {
            return readRequested(readElsewhere) && WritesOnTheirWay::count() == 0
                && badgesOverService(readElsewhere) == oneBelow;
        },
        10000));
    ASSERT_TRUE(pass());
    ASSERT_EQ(unreadAtService(SyncContext::ReadingList), readingListAtService);
    EXPECT_EQ(badgesOverService(readElsewhere), equal);

    // Read here while the service refuses writes: queued, and still counted
    // after a pass whose counts did not change.
    const ArticlePtr readOffline = unread.at(1);
    InjectedFailure refused;
    refused.statusCode = 503;
    m_service.injectFailure("/reader/api/0/edit-tag", refused);
    const auto listedRow = [&list](const QString &postID) {
        for (qsizetype row = 0; row < list.count(); ++row) {
            if (list.arrangedObjectAt(row)->postID() == postID)
                return int(row);
        }
        return -1;
    };
    ASSERT_GE(listedRow(readOffline->postID()), 0);
    m_controller->articlesTable()->selectRow(listedRow(readOffline->postID()));
    ASSERT_TRUE(spinUntil(
        [&] {
            return OfflineWriteQueue::pendingCount() == 1 && WritesOnTheirWay::count() == 0
                && badgesOverService(readOffline) == oneBelow;
        },
        10000));
    ASSERT_TRUE(pass());
    ASSERT_EQ(OfflineWriteQueue::pendingCount(), 1);
    EXPECT_EQ(badgesOverService(readOffline), oneBelow);

    // Once the service takes it, the counts hold it.
    m_service.clearFailures();
    ASSERT_TRUE(pass());
    EXPECT_EQ(OfflineWriteQueue::pendingCount(), 0);
    EXPECT_EQ(badgesOverService(readOffline), equal);
}

// The preferences offer no box for the tray icon: where the program shows
// itself puts the tray icon up and takes it down, at once.
TEST_F(MainWindowTest, whereTavikShowsItselfAloneDecidesTheTrayIcon)
{
    MainWindowController::Options refusing = options();
    refusing.authSheet = std::make_shared<RefusingSheet>();
    refusing.startTimerThreads = false;
    refusing.makeStatusItem = [] { return std::make_unique<TestTray>(); };
    m_controller = std::make_unique<MainWindowController>(refusing);
    UnreadDisplay &display = m_controller->desktopShell().unreadDisplay();
    ASSERT_NE(display.statusItem(), nullptr);

    m_controller->showPreferences();
    auto *preferences = m_controller->theWindow()->findChild<PreferencesWindowController *>();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->controlFor(QStringLiteral("showstatusicon")), nullptr);
    for (const QCheckBox *box : preferences->findChildren<QCheckBox *>())
        EXPECT_NE(box->text(), QStringLiteral("Show the tray icon"));

    auto *shownIn
        = qobject_cast<QComboBox *>(preferences->controlFor(QStringLiteral("showInDockMenu")));
    ASSERT_NE(shownIn, nullptr);
    const struct
    {
        int index;
        bool tray;
    } choices[] = { { 1, false }, { 2, true }, { 1, false }, { 0, true } };
    for (const auto &choice : choices) {
        shownIn->setCurrentIndex(choice.index);
        EXPECT_EQ(display.statusItem() != nullptr, choice.tray) << choice.index;
        // The restart alert each change brings.
        for (QMessageBox *alert : preferences->findChildren<QMessageBox *>())
            alert->close();
    }
    MainThread::resetQuittingForTests();
}

// Stand-ins for the desktop's xdg tools that hang, as they do where a
// desktop service they ask does not answer: each starts a program that
// sleeps far longer than a quit may wait, and writes its own process id and
// that program's where the test reads them. One that is let finish leaves a
// mark.
class HangingXdgTools
{
public:
    static inline const QStringList Names { QStringLiteral("xdg-mime"),
                                            QStringLiteral("xdg-settings") };

    explicit HangingXdgTools(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        for (const QString &name : Names) {
            QFile script(folder + QLatin1Char('/') + name);
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\n"
                                        "sleep 60 &\n"
                                        "echo \"$$ $!\" > '%1.part'\n"
                                        "mv '%1.part' '%1.pids'\n"
                                        "wait\n"
                                        ": > '%1.finished'\n")
                             .arg(folder + QLatin1Char('/') + name)
                             .toUtf8());
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
        }
    }

    // The tool's process and the program it waits on, once it runs.
    QList<pid_t> processesOf(const QString &name) const
    {
        QFile pids(m_folder + QLatin1Char('/') + name + QStringLiteral(".pids"));
        if (!pids.open(QIODevice::ReadOnly))
            return {};
        QList<pid_t> found;
        for (const QByteArray &pid : pids.readAll().simplified().split(' '))
            found.append(pid_t(pid.toInt()));
        return found;
    }
    bool finished(const QString &name) const
    {
        return QFile::exists(m_folder + QLatin1Char('/') + name + QStringLiteral(".finished"));
    }

    // Gone or dead: a killed program whose parent the tool was waits as a
    // zombie until the system's first process collects it.
    static bool ended(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype afterName = line.lastIndexOf(')');
        return afterName < 0 || line.mid(afterName + 2, 1) == "Z";
    }

private:
    QString m_folder;
};

// The window asks xdg-settings for the web browser and xdg-mime for the
// feed reader on threads of their own; a quit while the tools hang ends
// them, with what they started, so that those threads end and are joined
// by the quit: no thread is left running as the process exits.
TEST_F(MainWindowTest, aQuitEndsTheDesktopToolsItsThreadsWaitOnAndJoinsThem)
{
    const HangingXdgTools tools(test::testHome() + QStringLiteral("/bin"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(test::testHome() + QStringLiteral("/bin:")) + path);
    MainWindowController::Options refusing = options();
    refusing.authSheet = std::make_shared<RefusingSheet>();
    refusing.startTimerThreads = false;
    refusing.defaultReader = std::make_shared<DefaultReader>();
    m_controller = std::make_unique<MainWindowController>(refusing);
    m_controller->checkForDefault();
    const bool toolsRun = spinUntil([&] {
        return !tools.processesOf(QStringLiteral("xdg-mime")).isEmpty()
            && !tools.processesOf(QStringLiteral("xdg-settings")).isEmpty();
    });
    qputenv("PATH", path);
    ASSERT_TRUE(toolsRun);

    m_controller->applicationShouldTerminate();
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(ThreadRegistry::instance().threadCount(), 0);
    // An xdg-mime that was ended says nothing of the default: no prompt.
    // The threads have ended, so whatever they handed the main thread waits
    // in its queue now.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(
        m_controller->theWindow()->findChild<QMessageBox *>(QStringLiteral("defaultReaderAlert")),
        nullptr);
    for (const QString &name : HangingXdgTools::Names) {
        const QList<pid_t> processes = tools.processesOf(name);
        ASSERT_EQ(processes.size(), 2) << qPrintable(name);
        // The tool was waited for; what it started dies of the same kill.
        EXPECT_TRUE(HangingXdgTools::ended(processes.at(0))) << qPrintable(name);
        EXPECT_TRUE(spinUntil([&] { return HangingXdgTools::ended(processes.at(1)); }, 10000))
            << qPrintable(name);
        EXPECT_FALSE(tools.finished(name)) << qPrintable(name);
    }
    MainThread::resetQuittingForTests();
}

} // namespace
} // namespace tavik
