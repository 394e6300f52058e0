/*
 * Checks WebContextMenu::adapt, which takes the engine's menu for a click and returns a reworked
 * menu or null. Its other inputs are the view, the clicked link and image addresses, the external
 * browser's name, the kind of view and four callbacks. The fixture builds the engine's menu from
 * the page's own actions, so their texts are the engine's. Each callback appends a tagged string
 * to `opened`, so the tests can check which callback ran and with what address.
 */
#include "reading/ui/tabs/WebContextMenu.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

using WebAction = QWebEnginePage::WebAction;

// The engine's menu as it offers it for a click: its own actions in order.
class WebContextMenuTest : public testing::Test
{
protected:
    // The menu's parent is the view, so it is deleted with the fixture.
    QMenu *standard(std::initializer_list<WebAction> items)
    {
        auto *menu = new QMenu(&view);
        for (WebAction item : items)
            menu->addAction(view.page()->action(item));
        return menu;
    }
    // Separators appear as "--", so the expected lists can show them.
    static QStringList titles(const QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
        return texts;
    }
    // Returns the first action whose text matches exactly, or null.
    static QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    QWebEngineView view;
    QStringList opened;
    // In order: open in a tab, open in the browser, open the page in the browser, copy the page
    // link.
    WebContextMenu::Actions actions {
        [this](const QUrl &url) { opened << "tab " + url.toString(); },
        [this](const QUrl &url) { opened << "browser " + url.toString(); },
        [this] { opened << QStringLiteral("page in browser"); },
        [this] { opened << QStringLiteral("copy page"); },
    };
};

} // namespace

TEST_F(WebContextMenuTest, aLinkOpensInATabOrTheBrowserInPlaceOfTheEngineWindows)
{
    const QUrl link(QStringLiteral("https://example.org/a"));
    // Only a link is set. The engine's open-in-this-window, new-window and new-tab entries give
    // way to a tab entry and an entry named after the given browser. Copy Link follows them.
    QMenu *menu = WebContextMenu::adapt(
        standard({ QWebEnginePage::OpenLinkInThisWindow, QWebEnginePage::OpenLinkInNewWindow,
                   QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::CopyLinkToClipboard,
                   QWebEnginePage::DownloadLinkToDisk }),
        &view, { link, {} }, QStringLiteral("Firefox"), WebContextMenu::View::Tab, actions);
    ASSERT_TRUE(menu);
    const QStringList shown = titles(menu);
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(
        shown.mid(0, 3),
        (QStringList { "Open Link in New Tab", "Open Link in Firefox", "Copy Link to Clipboard" }));
    EXPECT_FALSE(shown.contains(QStringLiteral("Open Page in Firefox")))
        << "a link has no page items";
    test::saveScreenshot(menu, QStringLiteral("tab-context-menu"));
    // The two link entries call the tab and the browser callbacks with the clicked link, in that
    // order.
    item(menu, QStringLiteral("Open Link in New Tab"))->trigger();
    item(menu, QStringLiteral("Open Link in Firefox"))->trigger();
    EXPECT_EQ(opened,
              (QStringList { "tab https://example.org/a", "browser https://example.org/a" }));
}

TEST_F(WebContextMenuTest, besideALinkThePageAndAnImageHaveTheirOwnOpeners)
{
    const QUrl image(QStringLiteral("https://example.org/p.png"));
    // Only an image is set, and the browser name is empty, so its entries read "External Browser".
    QMenu *menu = WebContextMenu::adapt(
        standard({ QWebEnginePage::Back, QWebEnginePage::Reload,
                   QWebEnginePage::CopyImageToClipboard, QWebEnginePage::CopyImageUrlToClipboard,
                   QWebEnginePage::ViewSource }),
        &view, { {}, image }, QString(), WebContextMenu::View::Tab, actions);
    ASSERT_TRUE(menu);
    const QStringList shown = titles(menu);
    const qsizetype copyUrl
        = shown.indexOf(view.page()->action(QWebEnginePage::CopyImageUrlToClipboard)->text());
    ASSERT_GE(copyUrl, 0);
    // The image openers come right after the engine's copy-image-address entry. The page entries
    // close the menu after a separator, since no link was clicked.
    EXPECT_EQ(shown.mid(copyUrl + 1, 2),
              (QStringList { "Open Image in New Tab", "Open Image in External Browser" }));
    EXPECT_EQ(
        shown.mid(shown.size() - 3),
        (QStringList { "--", "Open Page in External Browser", "Copy Page Link to Clipboard" }));
    // A tab view keeps the engine's Back entry.
    EXPECT_TRUE(shown.contains(view.page()->action(QWebEnginePage::Back)->text()))
        << "a tab keeps the engine's navigation";
    item(menu, QStringLiteral("Open Image in New Tab"))->trigger();
    item(menu, QStringLiteral("Open Page in External Browser"))->trigger();
    item(menu, QStringLiteral("Copy Page Link to Clipboard"))->trigger();
    EXPECT_EQ(opened,
              (QStringList { "tab https://example.org/p.png", "page in browser", "copy page" }));
}

TEST_F(WebContextMenuTest, theArticleViewDropsNavigationAndSavingAndEnclosureLinksGetNoMenu)
{
    // The article view keeps only Copy from these six engine entries, then adds the page entries
    // after a separator.
    QMenu *menu = WebContextMenu::adapt(
        standard({ QWebEnginePage::Back, QWebEnginePage::Forward, QWebEnginePage::Reload,
                   QWebEnginePage::Copy, QWebEnginePage::SavePage, QWebEnginePage::ViewSource }),
        &view, {}, QStringLiteral("Firefox"), WebContextMenu::View::Preview, actions);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu),
              (QStringList { view.page()->action(QWebEnginePage::Copy)->text(), "--",
                             "Open Page in Firefox", "Copy Page Link to Clipboard" }));

    // A right-click on an enclosure link in the article view gets no menu at all.
    EXPECT_FALSE(WebContextMenu::adapt(standard({ QWebEnginePage::CopyLinkToClipboard }), &view,
                                       { QUrl(QStringLiteral("tvkencl://0")), {} }, QString(),
                                       WebContextMenu::View::Preview, actions));
}

TEST(WebContextMenu, copyingThePageLinkPutsTextAndLinkOnTheClipboard)
{
    // The space is percent-encoded, as %20, in both the plain text and the URL list on the system
    // clipboard.
    WebContextMenu::copyPageURLToClipboard(QStringLiteral("https://example.org/a b"));
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("https://example.org/a%20b"));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first(), QUrl(QStringLiteral("https://example.org/a%20b")));
}
