/*
 * Tests the in-app web tabs: a pure policy that decides whether an address loads, is refused or
 * goes to the desktop, the close-shortcut table, and WebTabs itself inside a real QTabWidget
 * against a loopback HTTP server. The fixture starts the server, writes the tab options to
 * UserDefaults, puts a plain Articles widget at index 0 before WebTabs is built, and records
 * desktop hand-offs in a list so nothing is launched. Page loads, titles and downloads arrive
 * through the event loop, so the browser tests poll with spinUntil. WebDownloadsTest adds a
 * download folder, a DownloadManager and helpers that open a page and click its one link.
 */
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabSpinner.h"
#include "reading/ui/tabs/TabWebPage.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabPolicy.h"
#include "reading/ui/tabs/WebTabs.h"
#include "tests/common/EventWatch.h"
#include "tests/common/TestSupport.h"
#include "tests/support/http/TestCertificates.h"
#include "tools/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

// Web schemes, feed and javascript load whatever the click or frame; file is refused even when
// written in upper case. mailto goes to the desktop only with both a user click and the main
// frame, and itms without a click is refused.
TEST(WebTabPolicy, whatAPageMayLoadAndWhatReachesTheDesktop)
{
    using N = WebTabPolicy::Navigation;
    const struct
    {
        const char *url;
        bool userClick;
        bool mainFrame;
        N expected;
    } cases[] = {
        { "https://example.org/", false, true, N::Load },
        { "http://example.org/", false, false, N::Load },
        { "feed://example.org/rss", true, true, N::Load },
        { "javascript:void(0)", true, true, N::Load },
        { "file:///etc/passwd", true, true, N::Refuse },
        { "FILE:///etc/passwd", false, true, N::Refuse },
        { "mailto:a@example.org", true, true, N::ToDesktop },
        // Only a user's click in the main frame may launch another program.
        { "mailto:a@example.org", false, true, N::Refuse },
        { "mailto:a@example.org", true, false, N::Refuse },
        { "itms://x", false, true, N::Refuse },
    };
    // The streamed URL and flags name the failing row.
    for (const auto &c : cases)
        EXPECT_EQ(
            WebTabPolicy::navigation(QUrl(QString::fromLatin1(c.url)), c.userClick, c.mainFrame),
            c.expected)
            << c.url << " " << c.userClick << c.mainFrame;
}

TEST(WebTabPolicy, typedAddressesAndTheErrorPage)
{
    EXPECT_EQ(WebTabPolicy::addressFromTypedText(QStringLiteral("example.org/a")),
              QUrl(QStringLiteral("http://example.org/a")));
    EXPECT_EQ(WebTabPolicy::addressFromTypedText(QStringLiteral(" https://example.org ")),
              QUrl(QStringLiteral("https://example.org")));
    EXPECT_TRUE(WebTabPolicy::addressFromTypedText(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(WebTabPolicy::addressFromTypedText(QStringLiteral("http://")).isEmpty());

    // The $ErrorInformation placeholder is replaced by the HTML-escaped message, so a script tag
    // or a bare & in an error text shows as text and never runs.
    EXPECT_EQ(WebTabPolicy::errorPage(QStringLiteral("<p>$ErrorInformation</p>"),
                                      QStringLiteral("<script>x()</script> & more")),
              QStringLiteral("<p>&lt;script&gt;x()&lt;/script&gt; &amp; more</p>"));
}

// With one tab, or with active false, Ctrl+W closes the window and both tab commands have no key.
// With two tabs and active true, Ctrl+W closes the tab, Ctrl+Alt+W closes all tabs and the window
// moves to Ctrl+Shift+W.
TEST(WebTabs, closeCommandKeys)
{
    // A default QKeySequence is empty and stands for no shortcut.
    const QKeySequence none;
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    const struct
    {
        int tabs;
        bool active;
        QKeySequence closeTab, closeAll, closeWindow;
    } cases[] = {
        { 1, true, none, none, ctrlW },
        { 2, false, none, none, ctrlW },
        { 2, true, ctrlW, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W) },
    };
    for (const auto &c : cases) {
        const WebTabs::CloseShortcuts keys = WebTabs::updateCloseCommands(c.tabs, c.active);
        EXPECT_EQ(keys.closeTab, c.closeTab) << c.tabs << c.active;
        EXPECT_EQ(keys.closeAllTabs, c.closeAll);
        EXPECT_EQ(keys.closeWindow, c.closeWindow);
    }
}

namespace {

class WebTabsTest : public testing::Test
{
protected:
    // The options are written before WebTabs is built, and the Articles widget is tab 0 when
    // WebTabs receives it. The desktop opener is replaced so handed-off URLs land in `desktop`.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        setOption("openurlsintabs", true);
        setOption("openurlsinbackground", true);
        tabview.resize(800, 600);
        articles = new QWidget;
        tabview.addTab(articles, QStringLiteral("Articles"));
        tabs = std::make_unique<WebTabs>(&tabview, articles);
        tabs->setDesktopOpener([this](const QUrl &url) { desktop << url; });
        tabview.show();
    }
    // WebTabs is released while the tab widget and the server still exist.
    void TearDown() override { tabs.reset(); }

    // UserDefaults holds these options as strings, so a flag is stored as "YES" or "NO".
    static void setOption(const char *key, bool on)
    {
        UserDefaults::standardUserDefaults().setString(
            QString::fromLatin1(key), on ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    // A 200 UTF-8 HTML reply whose title is what the tab label should become once loaded.
    static TestHttpResponse page(const QByteArray &title, const QByteArray &body = {})
    {
        return TestHttpResponse::text(
            200, "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>",
            "text/html; charset=utf-8");
    }
    TestHttpServer server;
    QTabWidget tabview;
    // Owned by tabview after addTab.
    QWidget *articles = nullptr;
    std::unique_ptr<WebTabs> tabs;
    // Every URL WebTabs passed to the desktop opener, in order.
    QList<QUrl> desktop;
};

} // namespace

TEST_F(WebTabsTest, aPageOpensInTheBackgroundAndFollowsItsRedirectAndTitle)
{
    server.route("GET", "/start", TestHttpResponse::redirect(302, "/page"));
    server.route("GET", "/page", page("Loopback page"));
    // With only the Articles tab the bar is hidden.
    EXPECT_FALSE(tabview.tabBar()->isVisible());

    // openurlsinbackground keeps Articles (index 0) current while the new tab is added at index 1,
    // and the bar appears.
    tabs->openUrlInTab(server.url("/start"));
    ASSERT_EQ(tabview.count(), 2);
    EXPECT_EQ(tabview.currentIndex(), 0);
    EXPECT_TRUE(tabview.tabBar()->isVisible());
    // The title comes only after the redirect and load finish, so the label is polled.
    ASSERT_TRUE(spinUntil([&] { return tabview.tabText(1) == QStringLiteral("Loopback page"); }));
    // The model keeps the address as requested, while the controller and its address field show
    // where the redirect led.
    EXPECT_EQ(tabs->modelAt(1)->url, server.url("/start").toString());
    EXPECT_EQ(tabs->controllerAt(1)->url(), server.url("/page").toString());
    EXPECT_EQ(tabs->controllerAt(1)->urlField()->text(), server.url("/page").toString());
    EXPECT_FALSE(server.requestsTo("/page").isEmpty());
    // The agent names the program.
    EXPECT_TRUE(server.requestsTo("/page").first().header("User-Agent").contains(" Tavik/"));

    // Found by its exact address, not made twice; selected once tabs open in front.
    EXPECT_TRUE(tabs->tabAlreadyWithURL(server.url("/page")));
    // The tab is found by its redirected address, but with tabs opening in the background it is
    // not selected.
    EXPECT_EQ(tabview.currentIndex(), 0);
    // The path is compared case-sensitively, so /PAGE matches nothing.
    EXPECT_FALSE(tabs->tabAlreadyWithURL(server.url("/PAGE")));
    // Once tabs open in front, finding the tab also makes it current.
    setOption("openurlsinbackground", false);
    EXPECT_TRUE(tabs->tabAlreadyWithURL(server.url("/page")));
    EXPECT_EQ(tabview.currentIndex(), 1);
    // openUrlInTab does not look for an existing tab: a third tab opens and, now in front, becomes
    // current.
    tabs->openUrlInTab(server.url("/page"));
    EXPECT_EQ(tabview.count(), 3);
    EXPECT_EQ(tabview.currentIndex(), 2);
}

TEST_F(WebTabsTest, closingKeepsTheArticlesTabWhateverItsLabel)
{
    server.route("GET", "/a", page("Articles"));
    server.route("GET", "/b", page("b"));
    server.route("GET", "/c", page("c"));
    // /a's page is titled "Articles", the same label as tab 0.
    for (const QByteArray path : { "/a", "/b", "/c" })
        tabs->openUrlInTab(server.url(path));
    ASSERT_EQ(tabview.count(), 4);
    // A page titled like the Articles tab is still an ordinary tab.
    ASSERT_TRUE(spinUntil([&] { return tabview.tabText(1) == QStringLiteral("Articles"); }));
    // The Articles tab is not judged by its label.
    EXPECT_FALSE(tabs->isArticlesTab(1));
    // Only web tabs carry a close button on the right.
    EXPECT_EQ(tabview.tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_NE(tabview.tabBar()->tabButton(1, QTabBar::RightSide), nullptr);

    // The middle one: its right neighbour takes over.
    tabview.setCurrentIndex(2);
    // Closing current index 2 should leave its right neighbour, old index 3, in front.
    QWidget *right = tabview.widget(3);
    tabs->closeTab();
    EXPECT_EQ(tabview.count(), 3);
    EXPECT_EQ(tabview.currentWidget(), right);

    // Neither closing index 0 directly nor closing it while current removes anything: the count
    // stays 3.
    tabs->closeTabAt(0);
    tabview.setCurrentIndex(0);
    tabs->closeTab();
    EXPECT_EQ(tabview.count(), 3);

    // Index 1 is still the page titled "Articles", and it closes like any other tab.
    tabs->closeTabAt(1); // the page titled "Articles"
    EXPECT_EQ(tabview.count(), 2);
    // Closing all leaves only the Articles widget, and with one tab the bar hides again.
    tabs->closeAllTabs();
    EXPECT_EQ(tabview.count(), 1);
    EXPECT_EQ(tabview.widget(0), articles);
    EXPECT_FALSE(tabview.tabBar()->isVisible());
}

TEST_F(WebTabsTest, unreachableAndUntrustedPagesShowTheErrorPage)
{
    // Listening and then closing gives a localhost port nothing listens on, so the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl unreachable(QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort()));
    closed.close();

    TestHttpServer tls;
    // The test expects this certificate to be rejected: no request may reach /secret.
    ASSERT_TRUE(tls.startTls(test::TestServerCertificatePem, test::TestServerPrivateKeyPem));
    tls.route("GET", "/secret", page("Should not show"));

    tabs->openUrlInTab(unreachable);
    tabs->openUrlInTab(tls.url("/secret"));
    // Both failures are reported through the model's "folderError" icon, at indices 1 and 2.
    for (int index : { 1, 2 }) {
        ASSERT_TRUE(spinUntil([&] {
            return tabs->modelAt(index)->iconName == QStringLiteral("folderError");
        })) << index;
        TabWebViewController *tab = tabs->controllerAt(index);
        // The controller keeps the address that failed, not that of the error page shown in its
        // place.
        EXPECT_EQ(tab->url(), index == 1 ? unreachable.toString() : tls.url("/secret").toString());
        // Answers to earlier asks may come after the loop has moved on.
        const auto html = std::make_shared<QString>();
        ASSERT_TRUE(spinUntil([&] {
            // Each poll asks again and gives the callback 50 ms; shared ownership lets an answer
            // to an earlier ask land after its poll has returned.
            tab->page()->toHtml([html](const QString &text) { *html = text; });
            spinFor(50);
            return html->contains(QStringLiteral("could not be loaded"));
        }));
    }
    // No request reached the handler, and its title never became the label.
    EXPECT_TRUE(tls.requestsTo("/secret").isEmpty());
    EXPECT_NE(tabview.tabText(2), QStringLiteral("Should not show"));
}

TEST_F(WebTabsTest, withTabsOffOnlyWebAddressesReachTheBrowser)
{
    // With tabs off, a web address goes to the desktop opener instead of a tab. A file URL and,
    // via openURLInDefaultBrowser, a javascript URL are both dropped, so one desktop entry is
    // recorded.
    setOption("openurlsintabs", false);
    tabs->openUrlInTab(server.url("/x"));
    tabs->openUrlInTab(QUrl(QStringLiteral("file:///etc/passwd")));
    tabs->openURLInDefaultBrowser(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(tabview.count(), 1);
    EXPECT_EQ(desktop, QList<QUrl> { server.url("/x") });

    // Turning tabs back on does not let a file URL open a tab either.
    setOption("openurlsintabs", true);
    tabs->openUrlInTab(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(tabview.count(), 1);
}

TEST_F(WebTabsTest, anAttachmentBecomesADownloadAndTheTabKeepsItsPage)
{
    const QString folder = test::testHome() + QStringLiteral("/dl");
    ASSERT_TRUE(QDir().mkpath(folder));
    UserDefaults::standardUserDefaults().setString(DownloadManager::DownloadFolderKey, folder);
    DownloadManager manager(UserDefaults::standardUserDefaults());
    tabs->setDownloadManager(&manager);
    server.route("GET", "/page", page("With a file", "<a id=f href=\"/file\">file</a>"));
    // The suggested name carries ../ and a leading dot; the saved file is expected as hidden.bin
    // inside the folder, with both stripped.
    server.route("GET", "/file",
                 TestHttpResponse::text(200, "payload", "application/octet-stream")
                     .withHeader("Content-Disposition", "attachment; filename=\"../.hidden.bin\""));

    tabs->openUrlInTab(server.url("/page"));
    // The link is clicked only after the title is shown and loading has stopped, so the anchor
    // exists.
    ASSERT_TRUE(spinUntil([&] {
        return tabview.tabText(1) == QStringLiteral("With a file")
            && !tabs->modelAt(1)->isProcessing;
    }));
    TabWebViewController *tab = tabs->controllerAt(1);
    tab->page()->runJavaScript(QStringLiteral("document.getElementById('f').click()"));

    // The row appears first and reaches Done later, so both are polled.
    ASSERT_TRUE(spinUntil([&] {
        return !manager.downloadsList().isEmpty()
            && manager.downloadsList().first()->state() == DownloadItem::Done;
    }));
    const DownloadItemPtr item = manager.downloadsList().first();
    EXPECT_EQ(item->filename(), folder + QStringLiteral("/hidden.bin"));
    QFile file(item->filename());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("payload"));
    // The controller marks itself as a download, yet its address stays /page and no error icon is
    // set.
    EXPECT_TRUE(tab->isDownload());
    EXPECT_EQ(tab->url(), server.url("/page").toString());
    EXPECT_NE(tabs->modelAt(1)->iconName, QStringLiteral("folderError"));
}

namespace {

// An attachment named "same.bin" (or `name`) of `body`, sent slowly enough
// that a second download starts before the first has made its file.
TestHttpResponse attachment(const QByteArray &body, const QByteArray &name = "same.bin")
{
    TestHttpResponse response
        = TestHttpResponse::text(200, body, "application/octet-stream")
              .withHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
    // Sending 16 bytes every 40 ms stretches a 320-byte body over 20 chunks, about 800 ms, so two
    // clicked downloads overlap.
    response.delivery = TestHttpResponse::Delivery::Trickle;
    response.trickleBytes = 16;
    response.trickleIntervalMs = 40;
    return response;
}

// Half of `body`, then a dropped connection; a resumption ("Range: bytes=N-")
// gets the rest when `completes`, and is dropped halfway again otherwise.
TestHttpServer::Handler truncatedOnce(const QByteArray &body, bool completes)
{
    // A request without a valid Range header starts from 0.
    return [body, completes](const TestHttpRequest &request, TestServerState &) {
        const QByteArray range = request.header("Range");
        qsizetype from = 0;
        // The digits between "bytes=" and the trailing dash are read: "bytes=131072-" has size 13,
        // so mid(6, 6) gives "131072". A non-number reads as 0 and counts as a fresh start.
        if (range.startsWith("bytes=") && range.endsWith('-'))
            from = range.mid(6, range.size() - 7).toLongLong();
        // A resumption gets 206 and the rest of the body, a fresh request gets 200 and all of it.
        // Both carry the same ETag and Accept-Ranges: bytes.
        TestHttpResponse response
            = TestHttpResponse::text(from > 0 ? 206 : 200, body.mid(from),
                                     "application/octet-stream")
                  .withHeader("Content-Disposition", "attachment; filename=\"resumed.bin\"")
                  .withHeader("ETag", "\"v1\"")
                  .withHeader("Accept-Ranges", "bytes");
        if (from > 0)
            response.withHeader("Content-Range",
                                "bytes " + QByteArray::number(from) + '-'
                                    + QByteArray::number(body.size() - 1) + '/'
                                    + QByteArray::number(body.size()));
        if (from == 0 || !completes)
            response.delivery = TestHttpResponse::Delivery::DropMidBody;
        return response;
    };
}

} // namespace

// A download folder of the test's own for a manager the tabs hand downloads to.
class WebDownloadsTest : public WebTabsTest
{
protected:
    // The base SetUp must run first so `tabs` exists before the manager is handed to it.
    void SetUp() override
    {
        WebTabsTest::SetUp();
        folder = test::testHome() + QStringLiteral("/dl");
        ASSERT_TRUE(QDir().mkpath(folder));
        UserDefaults::standardUserDefaults().setString(DownloadManager::DownloadFolderKey, folder);
        tabs->setDownloadManager(&manager);
    }

    // Opens a page whose one link leads to `path`, and clicks it once loaded.
    void clickLinkTo(const QByteArray &path)
    {
        // Each target gets its own page path, so one test can click links to several targets.
        const QByteArray page = "/page" + path;
        server.route("GET", page, WebTabsTest::page("Page", "<a id=f href=\"" + path + "\">f</a>"));
        // The new tab is expected at the current count, after the existing tabs.
        const int index = tabview.count();
        tabs->openUrlInTab(server.url(page));
        // The click waits for the title and for processing to stop; before that the anchor may not
        // exist.
        ASSERT_TRUE(spinUntil([&] {
            return tabview.tabText(index) == QStringLiteral("Page")
                && !tabs->modelAt(index)->isProcessing;
        }));
        tabs->controllerAt(index)->page()->runJavaScript(
            QStringLiteral("document.getElementById('f').click()"));
    }

    // Waits up to 60 s for at least `rows` rows, none of them in a state at or before Downloading
    // in the enum's order.
    bool allEnded(qsizetype rows)
    {
        return spinUntil(
            [&] {
                const QList<DownloadItemPtr> &list = manager.downloadsList();
                return list.size() >= rows
                    && std::none_of(list.begin(), list.end(), [](const DownloadItemPtr &item) {
                           return item->state() <= DownloadItem::Downloading;
                       });
            },
            60000);
    }

    // Downloads `body`, cut off halfway (and, unless `completes`, at every
    // resumption) from a page's link, until it ends: one row, in one file.
    void downloadTruncated(const QByteArray &body, bool completes, DownloadItemPtr &item)
    {
        server.route("GET", "/file", truncatedOnce(body, completes));
        ASSERT_NO_FATAL_FAILURE(clickLinkTo("/file"));
        ASSERT_TRUE(allEnded(1));
        // A resumption must carry on in the existing row, not add a second one.
        ASSERT_EQ(manager.downloadsList().size(), 1);
        item = manager.downloadsList().first();
        EXPECT_EQ(item->filename(), folder + QStringLiteral("/resumed.bin"));
        EXPECT_EQ(manager.activeDownloads(), 0);
    }

    QStringList filesInFolder() const
    {
        // Hidden and system files are listed too, so a leftover partial file with a dot name still
        // counts.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString folder;
    // Built from UserDefaults when the fixture is constructed, before SetUp writes the download
    // folder key.
    DownloadManager manager { UserDefaults::standardUserDefaults() };
};

TEST_F(WebDownloadsTest, twoPagesSuggestingOneNameAtOnceGetAFileEach)
{
    const QByteArray first(320, 'a');
    const QByteArray second(320, 'b');
    server.route("GET", "/a", attachment(first));
    server.route("GET", "/b", attachment(second));
    // Both clicks happen while the first trickled reply is still arriving, so both downloads want
    // same.bin at once.
    ASSERT_NO_FATAL_FAILURE(clickLinkTo("/a"));
    ASSERT_NO_FATAL_FAILURE(clickLinkTo("/b"));

    ASSERT_TRUE(allEnded(2));
    const QList<DownloadItemPtr> &list = manager.downloadsList();
    ASSERT_EQ(list.size(), 2);
    QSet<QString> paths;
    for (const DownloadItemPtr &item : list) {
        EXPECT_EQ(item->state(), DownloadItem::Done);
        paths.insert(item->filename());
    }
    // The second download to claim the name gets a "-1" suffix before the extension.
    EXPECT_EQ(paths,
              (QSet<QString> { folder + QStringLiteral("/same.bin"),
                               folder + QStringLiteral("/same-1.bin") }));
    // Each row names the file its own page sent.
    const QByteArray firstContents = contents(list.at(0)->filename());
    const QByteArray secondContents = contents(list.at(1)->filename());
    // Which row gets which name depends on timing, so either pairing passes, but each file must
    // hold one page's full body.
    EXPECT_TRUE((firstContents == first && secondContents == second)
                || (firstContents == second && secondContents == first));
}

TEST_F(WebDownloadsTest, aResumedDownloadGoesOnInItsRowAndFile)
{
    QByteArray body;
    // Space-separated counting numbers up to at least 256 KiB make every offset's bytes differ, so
    // a resume joined at the wrong offset changes the contents.
    for (int i = 0; body.size() < 256 * 1024; ++i)
        body += QByteArray::number(i) + ' ';
    DownloadItemPtr item;
    ASSERT_NO_FATAL_FAILURE(downloadTruncated(body, true, item));
    EXPECT_EQ(item->state(), DownloadItem::Done);
    EXPECT_EQ(item->size(), body.size());
    EXPECT_EQ(contents(item->filename()), body);
    // At least the dropped first request and one resumption reached the server.
    EXPECT_GE(server.requestsTo("/file").size(), 2);
}

TEST_F(WebDownloadsTest, aDownloadThatKeepsBreakingFailsItsOneRowAndLeavesNoFile)
{
    DownloadItemPtr item;
    ASSERT_NO_FATAL_FAILURE(downloadTruncated(QByteArray(256 * 1024, 'x'), false, item));
    // Every resumption is dropped too, so the single row ends Failed and its partial file is
    // removed.
    EXPECT_EQ(item->state(), DownloadItem::Failed);
    EXPECT_EQ(filesInFolder(), QStringList());
}

TEST_F(WebTabsTest, aTabShowsASpinnerOnlyWhileItsPageLoads)
{
    // About 2000 bytes at 100 bytes every 20 ms take at least 400 ms, long enough for a spinner to
    // appear.
    TestHttpResponse slow = page("Slow page", QByteArray(2000, 'x'));
    slow.delivery = TestHttpResponse::Delivery::Trickle;
    slow.trickleIntervalMs = 20;
    slow.trickleBytes = 100;
    server.route("GET", "/slow", slow);
    // Seen as the bar takes it in: a load that ends within one turn of a
    // busy event loop shows and drops the spinner between two looks.
    bool spinnerShown = false;
    // Records whether a TabSpinner was ever added as a child of the tab bar, even if it was
    // removed before the next poll.
    const test::EventWatch spinnerWatch(tabview.tabBar(), QEvent::ChildAdded, [&](QEvent *event) {
        spinnerShown = spinnerShown
            || qobject_cast<TabSpinner *>(static_cast<QChildEvent *>(event)->child());
    });
    tabs->openUrlInTab(server.url("/slow"));
    ASSERT_EQ(tabview.count(), 2);
    ASSERT_TRUE(spinUntil([&] { return spinnerShown; }));
    ASSERT_TRUE(spinUntil([&] { return !tabs->modelAt(1)->isProcessing; }));
    // Once loading stops the left-side spinner slot is empty and the title has replaced it.
    EXPECT_FALSE(tabview.tabBar()->tabButton(1, QTabBar::LeftSide));
    EXPECT_EQ(tabview.tabText(1), QStringLiteral("Slow page"));
    EXPECT_FALSE(tabview.tabBar()->tabButton(0, QTabBar::LeftSide)) << "the Articles tab has none";
}
