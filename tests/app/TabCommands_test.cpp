/*
 * Drives tab and preview wiring in a real window. TabCommands enables menu items and rebinds their
 * keys as web tabs open, close and change; WebTabs opens pages from a local test HTTP server and
 * hands dragged-off tabs to an injected desktop opener; PreviewLinks reacts to hovering, link
 * clicks, context menus and drops on the preview view. Smaller tests cover the default-browser
 * name lookup and the item id list. Each collaborator that would leave the process is replaced by
 * a hook that records into a fixture field, and the tests assert on those records.
 */
#include "app/tabs/DefaultBrowser.h"
#include "app/articles/FeedWebsite.h"
#include "app/articles/PreviewLinks.h"
#include "app/tabs/TabCommands.h"
#include "platform/UserDefaults.h"
#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"
#include "app/sidebar/SidebarDragDrop.h"
#include "reading/ArticlePasteboard.h"
#include "reading/PreviewAddresses.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWebEnginePage>

namespace tavik {
namespace {

using test::spinUntil;

// Stores a boolean option as the string YES or NO under the given key in the standard user
// defaults.
void setOption(const char *key, bool on)
{
    UserDefaults::standardUserDefaults().setString(
        QString::fromLatin1(key), on ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// Builds a shown main window whose tab widget holds the Articles page at index 0, with WebTabs and
// TabCommands attached; web tabs opened later take index 1 and up.
class TabCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be running before routes are added and before any test asks for its
        // URLs; /a and /b serve tiny HTML pages whose titles, A and B, become tab captions.
        ASSERT_TRUE(server.start());
        server.route("GET", "/a", TestHttpResponse::text(200, "<title>A</title>", "text/html"));
        server.route("GET", "/b", TestHttpResponse::text(200, "<title>B</title>", "text/html"));
        // Links open in tabs and in the background, so opening a page leaves the Articles tab in
        // front, as the first test expects.
        setOption("openurlsintabs", true);
        setOption("openurlsinbackground", true);
        tabview = new QTabWidget;
        articles = new QWidget;
        tabview->addTab(articles, QStringLiteral("Articles"));
        window.setCentralWidget(tabview);
        window.resize(900, 600);
        // The commands the rules name, as the window has them.
        for (const char *name : { "favorItem", "twitterItem", "menuEditTags" }) {
            auto *action = new QAction(&window);
            action->setObjectName(QString::fromLatin1(name));
            // The hash keeps each action by name so enabled() can read its state later.
            commands[QString::fromLatin1(name)] = action;
        }
        tabs = std::make_unique<WebTabs>(tabview, articles);
        // Replaces opening in the desktop browser with recording the address, so the drag-out test
        // can check what would have opened.
        tabs->setDesktopOpener([this](const QUrl &url) { desktop << url; });
        TabCommands::Hooks hooks;
        // The hook reads listHasSelection on each call, so a test can change it between tab
        // switches.
        hooks.listFacts = [this] {
            ArticleActionRules::Facts facts;
            facts.hasSelection = listHasSelection;
            return facts;
        };
        hooks.showDownloadsWindow = [this] { ++downloadsShown; };
        // Built last because it takes the window, the tab widget and a reference to the WebTabs.
        commandsUnderTest = std::make_unique<TabCommands>(&window, tabview, *tabs, hooks);
        window.show();
    }
    // Releases the commands and then the tabs while the window and its tab widget still exist; the
    // commands go first because they hold a reference to the tabs.
    void TearDown() override
    {
        commandsUnderTest.reset();
        tabs.reset();
    }

    // Only the three names registered in SetUp may be passed; the hash gives a null pointer for
    // any other.
    bool enabled(const char *name)
    {
        return commands.value(QString::fromLatin1(name))->isEnabled();
    }

    TestHttpServer server;
    QMainWindow window;
    QTabWidget *tabview = nullptr;
    QWidget *articles = nullptr;
    std::unique_ptr<WebTabs> tabs;
    std::unique_ptr<TabCommands> commandsUnderTest;
    QHash<QString, QAction *> commands;
    QList<QUrl> desktop;
    bool listHasSelection = false;
    int downloadsShown = 0;
};

TEST_F(TabCommandsTest, closeKeysAndTabItemsFollowTheNumberOfTabs)
{
    TabCommands &c = *commandsUnderTest;
    // With only the Articles tab, Ctrl+W belongs to closing the window and both tab items are
    // disabled and keyless.
    EXPECT_EQ(c.closeWindowItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(c.closeTabItem()->shortcut().isEmpty());
    EXPECT_FALSE(c.closeTabItem()->isEnabled());
    EXPECT_FALSE(c.closeAllTabsItem()->isEnabled());

    // The key swap is checked only if the window became active within two seconds, since
    // activation depends on the window system; the enabled checks run regardless.
    QApplication::setActiveWindow(&window);
    spinUntil([&] { return window.isActiveWindow(); }, 2000);
    tabs->openUrlInTab(server.url("/a"));
    EXPECT_TRUE(c.closeAllTabsItem()->isEnabled());
    EXPECT_FALSE(c.closeTabItem()->isEnabled()) << "the Articles tab is in front";
    if (window.isActiveWindow()) {
        EXPECT_EQ(c.closeTabItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
        EXPECT_EQ(c.closeWindowItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    }
    // Index 1 is the web tab, so bringing it forward enables Close Tab; Close All Tabs then leaves
    // only Articles, and the keys and items return to their first state.
    tabview->setCurrentIndex(1);
    EXPECT_TRUE(c.closeTabItem()->isEnabled());
    c.closeAllTabsItem()->trigger();
    EXPECT_EQ(tabview->count(), 1);
    EXPECT_EQ(c.closeWindowItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_FALSE(c.closeAllTabsItem()->isEnabled());

    // The downloads entry is found by object name in the window menu; triggering it must reach the
    // showDownloadsWindow hook exactly once.
    for (QAction *action : c.windowMenu()->actions()) {
        if (action->objectName() == QLatin1String("showDownloadsWindow"))
            action->trigger();
    }
    EXPECT_EQ(downloadsShown, 1);
}

TEST_F(TabCommandsTest, selectingATabSetsTheArticleCommandsByItsArticle)
{
    // Three tabs result: Articles at 0, a web tab without an article at 1, and at 2 a tab carrying
    // a detached article that links to /b.
    tabs->openUrlInTab(server.url("/a"));
    auto article = Article::createDetached();
    article->setLinkurl(server.url("/b").toString());
    tabs->openUrlInTab(server.url("/b"), article);
    ASSERT_EQ(tabview->count(), 3);

    // For a tab without an article, twitterItem is enabled while favorItem and menuEditTags, which
    // need an article, are not.
    tabview->setCurrentIndex(1);
    EXPECT_TRUE(enabled("twitterItem"));
    EXPECT_FALSE(enabled("favorItem"));
    EXPECT_FALSE(enabled("menuEditTags"));
    // The page takes the keyboard.
    QWidget *page = tabs->controllerAt(1)->webview();
    EXPECT_TRUE(window.focusWidget() == page || page->isAncestorOf(window.focusWidget()));

    tabview->setCurrentIndex(2);
    EXPECT_TRUE(enabled("favorItem"));
    EXPECT_TRUE(enabled("menuEditTags"));

    // Back to the list: its selection decides again.
    tabview->setCurrentIndex(0);
    // With no list selection these commands are off; after the flag changes, the test switches
    // away and back so the new selection state is read.
    EXPECT_FALSE(enabled("twitterItem"));
    EXPECT_FALSE(enabled("favorItem"));
    listHasSelection = true;
    tabview->setCurrentIndex(1);
    tabview->setCurrentIndex(0);
    EXPECT_TRUE(enabled("favorItem"));
    EXPECT_TRUE(enabled("twitterItem"));
}

TEST_F(TabCommandsTest, aWebTabDraggedOffTheBarOpensItsFirstAddressAndStays)
{
    tabs->openUrlInTab(server.url("/a"));
    // Waiting for the tab text to become the page title shows the load finished.
    ASSERT_TRUE(spinUntil([&] { return tabview->tabText(1) == QStringLiteral("A"); }));
    // The tab navigates elsewhere; the drag still takes the address it was
    // opened with.
    tabs->controllerAt(1)->loadRequest(server.url("/b"));
    ASSERT_TRUE(spinUntil([&] { return tabview->tabText(1) == QStringLiteral("B"); }));
    QTabBar *bar = tabview->tabBar();
    // Presses at the tab's centre and releases 300 pixels below it, far enough to leave the bar.
    const auto dragOut = [&](int index) {
        const QPoint start = bar->tabRect(index).center();
        const QPoint away = start + QPoint(0, 300);
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        QTest::mouseMove(bar, away);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, away);
    };
    // The Articles tab records nothing, while the web tab records /a, the address it opened with,
    // not its current /b; the tab itself remains, so the count stays 2.
    dragOut(0);
    EXPECT_TRUE(desktop.isEmpty()) << "the Articles tab has no address";
    dragOut(1);
    EXPECT_EQ(desktop, QList<QUrl> { server.url("/a") });
    EXPECT_EQ(tabview->count(), 2);

    // A click that stays on the bar only selects.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(desktop.size(), 1);
}

TEST(DefaultBrowser, nameFromTheDesktopEntryOfTheAnsweredId)
{
    // Writes two desktop entries into a private applications folder, then feeds fixed answers of
    // the helper command through an injected runner.
    const QString folder = test::testHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto entry = [&](const char *file, const char *text) {
        QFile out(folder + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    entry("web.desktop", "[Desktop Entry]\nType=Application\nName=Web Browser\nExec=web %u\n");
    entry("comma.desktop", "[Desktop Entry]\nName=Browse, Fast\n");
    // A trailing newline in the answer is dropped and a comma in Name survives, while a missing
    // file, a path leading through "..", a bare id with no such file, or no answer at all each
    // give an empty name.
    const struct
    {
        std::optional<QString> answer;
        const char *name;
    } cases[] = {
        { QStringLiteral("web.desktop\n"), "Web Browser" },
        { QStringLiteral("comma.desktop"), "Browse, Fast" },
        { QStringLiteral("missing.desktop"), "" },
        // The answer never leads out of the applications folders.
        { QStringLiteral("../applications/web.desktop"), "" },
        { QStringLiteral("web"), "" },
        { std::nullopt, "" },
    };
    for (const auto &c : cases) {
        // Every call must ask for the default web browser with exactly these two arguments; the
        // runner returns this case's answer, which may be none.
        const auto runner = [&](const QStringList &arguments) {
            EXPECT_EQ(arguments, (QStringList { "get", "default-web-browser" }));
            return c.answer;
        };
        EXPECT_EQ(DefaultBrowser::nameFor(runner, { folder }), QString::fromUtf8(c.name))
            << c.answer.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(FeedWebsite, itemListNamesEveryIdThenEveryTimestamp)
{
    // All ids come first as i= pairs, then all timestamps as it= pairs, each followed by an
    // ampersand, so the string ends with one; the third field does not appear. An empty list gives
    // a null string.
    EXPECT_EQ(FeedWebsite::idList({ { "1", "10", "" }, { "-2", "20", "" } }),
              QStringLiteral("i=1&i=-2&it=10&it=20&"));
    EXPECT_EQ(FeedWebsite::idList({}), QString());
}

class PreviewLinksTest : public testing::Test
{
protected:
    // Puts the author label in a shown bar so PreviewLinks can place its URL label beside it; the
    // hooks record opened addresses and clicked articles, and selectedArticle returns whatever the
    // test stores in selected.
    void SetUp() override
    {
        auto *layout = new QHBoxLayout(&bar);
        author = new QLabel(QStringLiteral("By someone"), &bar);
        layout->addWidget(author);
        preview = new PreviewWebview;
        PreviewLinks::Hooks hooks;
        hooks.selectedArticle = [this] { return selected; };
        hooks.markItemAsClicked = [this](const ArticlePtr &article) { clicked << article; };
        hooks.openUrlInTab = [this](const QUrl &url) { opened << url; };
        links = new PreviewLinks(preview, author, hooks);
        bar.show();
    }
    // The preview has no parent, so it is deleted here; the labels are children of bar.
    void TearDown() override { delete preview; }

    QWidget bar;
    QLabel *author = nullptr;
    PreviewWebview *preview = nullptr;
    PreviewLinks *links = nullptr;
    ArticlePtr selected;
    QList<ArticlePtr> clicked;
    QList<QUrl> opened;
};

TEST_F(PreviewLinksTest, aHoveredLinkTakesTheAuthorLinesPlaceExceptEnclosures)
{
    // The URL label is created in the author label's parent and stays hidden until a link is
    // hovered.
    QLabel *url = links->urllabel();
    ASSERT_EQ(url->parentWidget(), &bar);
    EXPECT_FALSE(url->isVisible());
    links->mouseDidMoveOverElement(QStringLiteral("https://example.org/x"));
    EXPECT_TRUE(url->isVisible());
    EXPECT_EQ(url->text(), QStringLiteral("https://example.org/x"));
    EXPECT_FALSE(author->isVisible());
    links->mouseDidMoveOverElement(QStringLiteral("tvkencl://0"));
    EXPECT_EQ(url->text(), QStringLiteral("https://example.org/x"))
        << "enclosure links change nothing";
    // An empty address hides and clears the URL label and shows the author line again.
    links->mouseDidMoveOverElement(QString());
    EXPECT_FALSE(url->isVisible());
    EXPECT_TRUE(url->text().isEmpty());
    EXPECT_TRUE(author->isVisible());
}

TEST_F(PreviewLinksTest, onlyTheArticlesOwnLinkMarksItClicked)
{
    const QUrl own(QStringLiteral("https://example.org/post?id=1"));
    // Without a selected article nothing is marked; with one, only a URL equal to its link marks
    // it.
    links->checkForLinkURL(own);
    EXPECT_TRUE(clicked.isEmpty()) << "no article selected";
    selected = Article::createDetached();
    selected->setLinkurl(own.toString());
    links->checkForLinkURL(QUrl(QStringLiteral("https://example.org/other")));
    EXPECT_TRUE(clicked.isEmpty());
    links->checkForLinkURL(own);
    EXPECT_EQ(clicked, QList<ArticlePtr> { selected });

    // A routed click opens first, then checks.
    preview->previewPage()->openLink(own);
    EXPECT_EQ(opened, QList<QUrl> { own });
    EXPECT_EQ(clicked.size(), 2);

    QMenu standard;
    // An enclosure link gets no menu; a normal link reuses the standard menu and gains an entry to
    // open it in the external browser.
    EXPECT_FALSE(links->contextMenuForElement(&standard, QUrl(QStringLiteral("tvkencl://1")), {}));
    QMenu *menu = links->contextMenuForElement(&standard, own, {});
    ASSERT_EQ(menu, &standard);
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Open Link in External Browser")));
}

// A cached image of the shown page opens and copies the remote address it
// stands for; a local image the page did not map has no address to open.
TEST_F(PreviewLinksTest, aCachedImagesMenuOpensAndCopiesItsRemoteAddress)
{
    // The local address is the one PreviewAddresses builds for a cached image; the map says it
    // stands for the remote image.
    const QString local
        = PreviewAddresses::cachedImage(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    const QUrl remote(QStringLiteral("https://img.example/a%20b.png"));
    links->setLocallyCachedImages({ { local, remote.toString() } });
    QWebEnginePage *page = preview->page();

    // Builds a fresh standard menu with the page's two image copy actions and takes ownership of
    // whatever menu contextMenuForElement returns.
    const auto menuFor = [&](const QUrl &image) {
        auto *standard = new QMenu;
        standard->addAction(page->action(QWebEnginePage::CopyImageToClipboard));
        standard->addAction(page->action(QWebEnginePage::CopyImageUrlToClipboard));
        return std::unique_ptr<QMenu>(links->contextMenuForElement(standard, {}, image));
    };
    // Finds an action by its visible text, or gives null if the menu has none.
    const auto named = [](QMenu *menu, const QString &title) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    };

    std::unique_ptr<QMenu> menu = menuFor(QUrl(local));
    ASSERT_TRUE(menu);
    QAction *open = named(menu.get(), QStringLiteral("Open Image in New Tab"));
    ASSERT_NE(open, nullptr);
    // Opening goes to the remote address, not the local one.
    open->trigger();
    EXPECT_EQ(opened, QList<QUrl> { remote });
    // The page's own copy-address action is removed and an action copying the remote address takes
    // its place, fully encoded, so "%20" stays escaped on the clipboard.
    EXPECT_FALSE(menu->actions().contains(page->action(QWebEnginePage::CopyImageUrlToClipboard)));
    QAction *copy = menu->findChild<QAction *>(QStringLiteral("copyRemoteImageAddress"));
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), remote.toString(QUrl::FullyEncoded));

    // Another page's map replaces this one.
    links->setLocallyCachedImages({});
    menu = menuFor(QUrl(local));
    ASSERT_TRUE(menu);
    EXPECT_EQ(named(menu.get(), QStringLiteral("Open Image in New Tab")), nullptr);
    EXPECT_EQ(menu->findChild<QAction *>(QStringLiteral("copyRemoteImageAddress")), nullptr);
}

// An article dragged from the list onto the view opens its link in a tab;
// other drags are the page's, and the drop itself is refused.
TEST_F(PreviewLinksTest, anArticleDroppedOnTheViewOpensItsLinkInATab)
{
    ArticlePtr article = Article::createDetached();
    article->setPostID(QStringLiteral("tag:google.com,2005:reader/item/01"));
    article->setLinkurl(QStringLiteral("https://example.org/dropped"));
    QMimeData data;
    // Writes the article under the sidebar's article MIME type.
    ArticlePasteboard::write(data, article, SidebarDragDrop::ArticleMimeType);

    const QPoint at(10, 10);
    // The enter event must be accepted for a drop to follow.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(preview, &drop);
    EXPECT_EQ(opened, QList<QUrl> { QUrl(article->linkurl()) });
    EXPECT_FALSE(drop.isAccepted());

    // Bytes that do not decode as an article open nothing.
    links->articleDropped(QByteArray("not an archive"));
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace tavik
