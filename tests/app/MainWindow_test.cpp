#include "app/ArticlePreview.h"
#include "app/ArticleTable.h"
#include "app/DBusInterface.h"
#include "app/DefaultReader.h"
#include "app/DesktopShell.h"
#include "app/MainWindowController.h"
#include "app/SidebarItemModel.h"
#include "data/reader/AuthSheetPort.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleListModel.h"
#include "support/crypto/Keychain.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/TestSupport.h"
#include "tools/ReaderService.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using test::spinUntil;

constexpr const char *EndpointVariables[] = {
    "TAVIK_ENDPOINT_READER",        "TAVIK_ENDPOINT_ATOM",         "TAVIK_ENDPOINT_SHORTENER",
    "TAVIK_ENDPOINT_OAUTHACCOUNTS", "TAVIK_ENDPOINT_ACCOUNTLOGIN", "TAVIK_ENDPOINT_OAUTHAPI",
};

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

class MainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        UserDefaults::resetStandardUserDefaultsForTests();
        SQLiteWrapper::resetSharedManagerForTests();
        ASSERT_TRUE(m_service.start());
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_service.port());
        for (const char *name : EndpointVariables)
            qputenv(name, origin);
    }

    void TearDown() override
    {
        if (m_controller)
            spinUntil([this] { return m_controller->engine().isIdle(); }, 60000);
        m_controller.reset();
        m_service.stop();
        for (const char *name : EndpointVariables)
            qunsetenv(name);
        SQLiteWrapper::resetSharedManagerForTests();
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
        return options;
    }

    static QString single(const QString &sql, const QVariantList &parameters = {})
    {
        const EGODatabaseResult result
            = SQLiteWrapper::sharedManager().executeQuery(sql, parameters);
        return result.count() == 0 ? QString() : result.rowAtIndex(0).stringForColumnIndex(0);
    }

    ReaderService m_service;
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
    ASSERT_TRUE(spinUntil(
        [&] {
            statusShown = statusShown || w.updatinglabel->isVisible();
            return controller.sidebar().nodeForKey(SyncContext::ReadingList) != nullptr;
        },
        60000));
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .stringForKey(QStringLiteral("googleIDHash"))
                     .isEmpty());
    ASSERT_TRUE(spinUntil(
        [&] {
            statusShown = statusShown || w.updatinglabel->isVisible();
            return !controller.engine().fullCacheCycle().isRunning()
                && single(QStringLiteral("select count(*) from articles")).toInt() > 0;
        },
        90000));
    ASSERT_TRUE(spinUntil([&] { return controller.engine().isIdle(); }, 60000));
    EXPECT_TRUE(statusShown);
    ASSERT_TRUE(spinUntil([&] { return !w.updatinglabel->isVisible(); }, 10000));
    EXPECT_TRUE(w.articledatelabel->isVisibleTo(w.theWindow));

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
        [&] { return controller.webview()->previewContent().contains(article->title().toHtmlEscaped()); },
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
    const QString path = QStringLiteral(TAVIK_SCREENSHOT_DIR "/window-screenshot.png");
    ASSERT_TRUE(w.theWindow->grab().save(path));
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
}

TEST_F(MainWindowTest, refusedSignInAsksRetryOrQuit)
{
    auto sheet = std::make_shared<RefusingSheet>();
    MainWindowController::Options refusing = options();
    refusing.authSheet = sheet;
    refusing.startTimerThreads = false;
    m_controller = std::make_unique<MainWindowController>(refusing);

    ASSERT_TRUE(spinUntil([&] { return m_controller->notVerifiedAlert() != nullptr; }, 10000));
    EXPECT_EQ(sheet->opened, 1);
    m_controller->notVerifiedAlert()->findChild<QAbstractButton *>(QStringLiteral("retryButton"))->click();
    ASSERT_TRUE(spinUntil([&] { return sheet->opened == 2 && m_controller->notVerifiedAlert(); }, 10000));
    m_controller->notVerifiedAlert()->findChild<QAbstractButton *>(QStringLiteral("quitButton"))->click();
    ASSERT_TRUE(spinUntil([&] { return m_quits == 1; }, 10000));
    EXPECT_TRUE(m_launched.isEmpty());
    MainThread::resetQuittingForTests();
}

TEST_F(MainWindowTest, accountChangeRelaunchesAndLeavesTheOldFolder)
{
    MainWindowController::Options quiet = options();
    quiet.authSheet = std::make_shared<RefusingSheet>();
    quiet.startTimerThreads = false;
    m_controller = std::make_unique<MainWindowController>(quiet);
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

} // namespace
} // namespace tavik

namespace tavik {
namespace {

TEST_F(MainWindowTest, aFeedLinkFromAnotherInstanceIsQuickAddedOnceTheSidebarIsFilled)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    MainWindowController::Options withDefaultReader = options();
    withDefaultReader.defaultReader = std::make_shared<DefaultReader>(
        [](const QStringList &) { return std::optional<QString>(DefaultReader::DesktopId); });
    m_controller = std::make_unique<MainWindowController>(withDefaultReader);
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
    EXPECT_TRUE(QUrl::fromPercentEncoding(request.body).contains(
        QStringLiteral("quickadd=http://127.0.0.1:%1/added.xml").arg(m_service.port())))
        << request.body.toStdString();
    // The saved row is selected after the build; let that happen before the
    // window goes.
    spinUntil([&] { return m_controller->sidebar().selectedRow() >= 0; }, 10000);
    spinUntil([&] { return m_controller->articlesArrayController().count() > 0; }, 20000);
    spinUntil([&] { return m_controller->engine().isIdle(); }, 60000);
    spinUntil([] { return false; }, 1500);
}

} // namespace
} // namespace tavik
