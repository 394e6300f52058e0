/*
 * Tests how WindowSharing is wired into a main window through a SharingHostAdapter. It covers item
 * placement and enabling, context menu items that send the clicked row's article, web tab
 * addresses, and a Twitter authorisation run against a local MicroblogService. The adapter's
 * Window struct takes lambdas that capture the test's locals by reference. Changing a local
 * therefore changes what the host reports the next time it is asked. Each test moves the adapter
 * into WindowSharing and, where it needs to query it, keeps a raw pointer first.
 */
#include "app/articles/ArticleActionStates.h"
#include "app/windowsharing/SharingHostAdapter.h"
#include "app/windowsharing/WindowSharing.h"
#include "platform/UserDefaults.h"
#include "sharing/sendto/SendToServices.h"
#include "sharing/twitter/TweetController.h"
#include "sharing/twitter/YHOAuthTwitterEngine.h"
#include "sharing/ui/SharingActions.h"
#include "sharing/ui/TweetComposeSheet.h"
#include "support/crypto/Keychain.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/sharing/MicroblogService.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrlQuery>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(WindowSharing, itemsArePlacedDisabledAndFollowTheSelection)
{
    QMainWindow window;
    window.addToolBar(QStringLiteral("Toolbar"))->setObjectName(QStringLiteral("toolbar"));
    ArticlePtr selected;
    QList<QUrl> mails;
    SharingHostAdapter::Window parts;
    parts.window = &window;
    parts.selectedArticle = [&] { return selected; };
    parts.openMail = [&](const QUrl &url) { mails.append(url); };
    auto host = std::make_unique<SharingHostAdapter>(parts);
    // Taken before the move, because after std::move the unique_ptr no longer points at the
    // adapter.
    SharingHostAdapter *hostView = host.get();
    WindowSharing sharing({ .window = &window }, std::move(host));

    QStringList onToolbar;
    for (QAction *action :
         window.findChild<QToolBar *>(QStringLiteral("sharingToolbar"))->actions()) {
        onToolbar.append(action->objectName());
        // Separators are skipped; only real items must start disabled.
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
        }
    }
    // Every send-to service row must have its toolbar item on the sharing toolbar, looked up by
    // its object name.
    for (const SendToServices::Row &row : SendToServices::rows())
        EXPECT_TRUE(onToolbar.contains(row.toolbarItem)) << qPrintable(row.toolbarItem);
    for (const char *name : { "twitterItem", "shareButton", "mailThisItem" })
        EXPECT_TRUE(onToolbar.contains(QLatin1String(name))) << name;
    QMenu *share = window.menuBar()->findChild<QMenu *>(QStringLiteral("shareMenuBarMenu"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->actions().contains(sharing.actions().sentToMenu()->menuAction()));
    EXPECT_FALSE(sharing.actions().blogWithMenu->isVisible());

    // The window's enable rules reach every item by its name.
    ArticleActionRules::Facts facts;
    // Only hasSelection is set, so the rules run with nothing else known about the window.
    facts.hasSelection = true;
    ArticleActionStates::apply(&window, facts);
    for (QAction *action : sharing.actions().windowActions()) {
        // A hidden item (the blog items: no editor here) cannot be enabled.
        EXPECT_EQ(action->isEnabled(), action->isVisible()) << qPrintable(action->objectName());
    }
    // The selection facts leave every context action disabled.
    for (QAction *action : sharing.actions().contextActions())
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
    // Default facts switch the Twitter item and the send-to menu off again.
    ArticleActionStates::apply(&window, ArticleActionRules::Facts {});
    EXPECT_FALSE(sharing.actions().twitterItem->isEnabled());
    EXPECT_FALSE(sharing.actions().sentToMenu()->menuAction()->isEnabled());

    // The host: the selected article, and only mail links go to the mailer.
    selected = Article::createDetached();
    EXPECT_EQ(hostView->sendToContext().selectedArticle, selected);
    EXPECT_TRUE(hostView->sendToContext().articlesTabSelected);
    // No text selection source is given, so the current selection is the empty string.
    EXPECT_EQ(hostView->sendToContext().currentSelection, QStringLiteral(""));
    hostView->openMailLink(QStringLiteral("https://example.org/"));
    hostView->openMailLink(QStringLiteral("mailto:?subject=A%20title"));
    // The https link is dropped, and only the mailto URL reaches openMail.
    EXPECT_EQ(mails, QList<QUrl> { QUrl(QStringLiteral("mailto:?subject=A%20title")) });
}

ArticlePtr titled(const char *title)
{
    ArticlePtr article = Article::createDetached();
    article->setTitle(QString::fromLatin1(title));
    article->setLinkurl(QStringLiteral("https://example.org/") + QString::fromLatin1(title));
    return article;
}

// The list's context menu holds the sharing items; they follow the row it
// opens on, and send that row's article, not the selected one.
TEST(WindowSharing, contextItemsSendTheClickedArticle)
{
    QMainWindow window;
    QMenu tableMenu;
    const ArticlePtr selected = titled("Selected");
    ArticlePtr clicked;
    QStringList opened;
    SharingHostAdapter::Window parts;
    parts.window = &window;
    parts.selectedArticle = [&] { return selected; };
    parts.openUrlInTab = [&](const QUrl &url) { opened.append(url.toString()); };
    WindowSharing::Parts windowParts { .window = &window };
    // The menu and the clicked-row lookup are assigned after the designated initialiser, as the
    // remaining fields.
    windowParts.articlesTableMenu = &tableMenu;
    windowParts.clickedArticle = [&] { return clicked; };
    WindowSharing sharing(windowParts, std::make_unique<SharingHostAdapter>(parts));
    SharingActions &actions = sharing.actions();
    for (QAction *action : actions.contextActions())
        EXPECT_TRUE(tableMenu.actions().contains(action)) << qPrintable(action->objectName());

    // aboutToShow is emitted by hand. With no clicked row, every context item must stay disabled.
    emit tableMenu.aboutToShow();
    for (QAction *action : actions.contextActions())
        EXPECT_FALSE(action->isEnabled()) << "no row: " << qPrintable(action->objectName());
    emit tableMenu.aboutToHide();

    clicked = titled("Clicked");
    // With a clicked row set, opening the menu enables the send-to submenu and the tweet item.
    emit tableMenu.aboutToShow();
    EXPECT_TRUE(actions.sentToContextMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(actions.tweetThisContextMenu->isEnabled());
    emit tableMenu.aboutToHide();
    // Facebook, a browser row with the title in its address.
    QAction *facebook = actions.sentToContextMenu()->actions().at(2);
    // Enabled by hand because QAction::trigger() does nothing on a disabled action, whatever state
    // aboutToHide left it in.
    facebook->setEnabled(true);
    facebook->trigger();
    ASSERT_EQ(opened.size(), 1);
    // The clicked article's title in the address shows which article was sent.
    EXPECT_TRUE(opened.last().contains(QStringLiteral("t=Clicked"))) << qPrintable(opened.last());

    // Once the menu's action has run, the toolbar's items send the selection.
    QCoreApplication::processEvents();
    facebook->trigger();
    ASSERT_EQ(opened.size(), 2);
    // The same action now sends the selected article's title.
    EXPECT_TRUE(opened.last().contains(QStringLiteral("t=Selected"))) << qPrintable(opened.last());
}

// A web tab shown in place of the Articles tab: the items send its address,
// with or without a selected row, and switch off for a tab without one.
TEST(WindowSharing, aShownWebTabWithAnAddressEnablesTheItems)
{
    QMainWindow window;
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Articles"));
    tabs.addTab(new QWidget, QStringLiteral("A page"));
    QString tabUrl = QStringLiteral("https://example.org/page");
    SharingHostAdapter::Window parts;
    parts.window = &window;
    // Tab 0 reports no web tab. Any other index reports one built from tabUrl, which is captured
    // by reference, so clearing it later changes the report.
    parts.selectedWebTab = [&]() -> std::optional<SharingHostAdapter::WebTab> {
        if (tabs.currentIndex() == 0)
            return std::nullopt;
        return SharingHostAdapter::WebTab { tabUrl, tabs.tabText(1), true, true };
    };
    auto host = std::make_unique<SharingHostAdapter>(parts);
    SharingHostAdapter *hostView = host.get();
    WindowSharing sharing({ .window = &window, .tabview = &tabs }, std::move(host));
    // The first service action stands in for all of them in the checks below.
    QAction *delicious = sharing.actions().serviceActions().first();

    tabs.setCurrentIndex(1);
    // No events run between the tab switch and this check, so the items must be updated during
    // setCurrentIndex itself.
    EXPECT_TRUE(delicious->isEnabled());
    EXPECT_TRUE(sharing.actions().sendArticleByMail->isEnabled());
    const SendToContext context = hostView->sendToContext();
    EXPECT_FALSE(context.articlesTabSelected);
    EXPECT_EQ(context.tabUrl, tabUrl);
    EXPECT_EQ(context.tabLabel, QStringLiteral("A page"));
    ArticleActionRules::Facts facts;
    // describeTab fills in the web tab fields of the facts from the current tab.
    sharing.describeTab(facts);
    EXPECT_TRUE(facts.webTabSelected);
    EXPECT_TRUE(facts.webTabHasUrl);

    tabs.setCurrentIndex(0);
    // The Articles tab has no selected article lambda here, so the items have nothing to send.
    EXPECT_FALSE(delicious->isEnabled()) << "no selected row on the Articles tab";
    tabUrl.clear();
    tabs.setCurrentIndex(1);
    // After the address is cleared, switching back to the web tab leaves the items disabled, the
    // mail item included.
    EXPECT_FALSE(delicious->isEnabled()) << "a tab without an address";
    EXPECT_FALSE(sharing.actions().mailThisItem->isEnabled());
}

// The authorisation may end in the article view as well as in its sheet:
// a finished load there that reached the callback closes the sheet, and the
// compose sheet follows.
TEST(WindowSharing, theCallbackReachedInThePreviewEndsTheAuthorisation)
{
    Keychain::useMemoryBackend(true);
    MicroblogService service;
    // autoApprove is changed through locked(), which guards the service's state, before the
    // service starts.
    service.locked([&] { service.autoApprove = false; });
    ASSERT_TRUE(service.start());
    // For as long as this object lives, the twitterApi and twitterWeb endpoints point at the local
    // service.
    test::EndpointOverride endpoints(service.origin(), { "twitterApi", "twitterWeb" });
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 8);
    // Any stored account is removed, so the one checked at the end can only come from this run.
    UserDefaults::standardUserDefaults().removeObject(TweetController::accountDefaultsKey());
    QMainWindow window;
    window.show();
    QWebEngineView preview;
    SharingHostAdapter::Window parts;
    parts.window = &window;
    const ArticlePtr article = titled("Previewed");
    parts.selectedArticle = [&] { return article; };
    WindowSharing sharing({ .window = &window, .preview = &preview },
                          std::make_unique<SharingHostAdapter>(parts));

    // Starts the tweet flow, which must first show the authorisation sheet because no account is
    // stored.
    sharing.tweet().menuButtonTweetAction();
    // The sheets are found by name: neither has a meta-object of its own.
    const auto authSheet
        = [&] { return window.findChild<QDialog *>(QStringLiteral("twitAuthSheet")); };
    ASSERT_TRUE(test::spinUntil([&] { return authSheet() && authSheet()->isVisible(); }));
    // The sheet waits on the consent page; the same page approved in the
    // preview goes on to the callback.
    QUrl approve = sharing.tweet().twitterEngine()->authorizeURL();
    QUrlQuery query(approve);
    query.addQueryItem(QStringLiteral("approve"), QStringLiteral("1"));
    approve.setQuery(query);
    preview.load(approve);
    const auto compose = [&] {
        return static_cast<TweetComposeSheet *>(
            window.findChild<QDialog *>(QStringLiteral("tweetThisPanel")));
    };
    // The compose sheet is given up to 20000 to appear after the preview load.
    ASSERT_TRUE(test::spinUntil([&] { return compose() && compose()->isVisible(); }, 20000));
    // The compose text begins with the article's title, followed by two spaces.
    EXPECT_EQ(compose()->tweetText(), QStringLiteral("Previewed  "));
    // Once the callback has been reached, the authorisation sheet is either gone or hidden.
    EXPECT_TRUE(test::spinUntil([&] { return !authSheet() || !authSheet()->isVisible(); }));
    // The account the local service authorised is now stored under the account key.
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().stringForKey(TweetController::accountDefaultsKey()),
        QStringLiteral("demo"));
}

} // namespace
} // namespace tavik
