/*
 * Wires the sharing features into the main window. forWindow builds the host's hooks and the Parts
 * from the controller. The constructor then makes the sheets, the send-to and tweet controllers
 * and the shared actions. It places those actions on their own toolbar row, in a Share menu and in
 * the article list's context menu. Both controllers hold references to the host and the sheets
 * owned here. While the context menu is open, the host holds the clicked article, and each tab
 * change re-decides which window actions are enabled.
 */
#include "app/windowsharing/WindowSharing.h"

#include "app/articles/ArticleStateMenus.h"
#include "app/desktop/DesktopShell.h"
#include "app/window/MainWindowController.h"
#include "app/window/MainWindowWidgets.h"
#include "app/windowsharing/SharingHostAdapter.h"
#include "data/reader/GoogleConnector.h"
#include "reading/ArticleListModel.h"
#include "reading/ui/PlainText.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "sharing/sendto/SendToController.h"
#include "sharing/twitter/TweetController.h"
#include "sharing/ui/SharingActions.h"
#include "sharing/ui/SharingSheetsWidget.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>

namespace tavik {

WindowSharing::WindowSharing(Parts parts, std::unique_ptr<SharingHostAdapter> host)
    : QObject(nullptr)
    , m_host(std::move(host))
    , m_sheets(std::make_unique<SharingSheetsWidget>(parts.window))
{
    // The send-to controller keeps references to the host and the sheets, which are owned by this
    // object.
    m_sendTo = std::make_unique<SendToController>(*m_host, *m_sheets);
    GoogleConnector *connector = parts.connector;
    // The shortener stays empty when there is no connector.
    ShortenerChoice::ReaderShortener readerShortener;
    if (connector)
        readerShortener = [connector](const QString &url) { return connector->shortenURL(url); };
    m_tweet = std::make_unique<TweetController>(*m_host, *m_sheets, readerShortener);
    m_sheets->setControllers(m_sendTo.get(), m_tweet.get());
    SharingHostAdapter *host_ = m_host.get();
    // Links the sheets open externally go through the host to the default browser.
    m_sheets->setOpenExternally(
        [host_](const QUrl &url) { host_->openURLInDefaultBrowser(url.toString()); });

    SendToController *sendTo = m_sendTo.get();
    TweetController *tweet = m_tweet.get();
    // The actions are parented to the window when there is one, and to this object otherwise.
    QObject *actionsParent = parts.window ? static_cast<QObject *>(parts.window) : this;
    // The hooks go in by position: service by tag, tweet, mail the link, share.
    m_actions = new SharingActions({ [sendTo](int tag) { sendTo->sendToServiceClicked(tag); },
                                     [tweet] { tweet->menuButtonTweetAction(); },
                                     [sendTo] { sendTo->mailLinkToArticlePage(); },
                                     [sendTo] { sendTo->shareML(); } },
                                   actionsParent);
    m_actions->applyBlogMenus(SendToController::initBlogWithMenu(),
                              SendToController::initBlogWithMenuContext());
    // Every part is optional, and a missing one skips its wiring.
    if (parts.window)
        placeActions(parts.window);
    if (parts.articlesTableMenu)
        placeContextItems(parts.articlesTableMenu, std::move(parts.clickedArticle));
    if (parts.tabview)
        connect(parts.tabview, &QTabWidget::currentChanged, this, &WindowSharing::tabChanged);
    // The authorisation may end in the preview as well as in its sheet.
    if (parts.preview)
        connect(parts.preview, &QWebEngineView::loadFinished, this,
                [tweet, preview = parts.preview](bool) {
                    // Each finished load in the preview passes its URL to the tweet controller.
                    tweet->authorizationPageLoaded(preview->url());
                });
}

// The hooks capture the controller's raw pointer, so they are valid only while the controller
// lives.
std::unique_ptr<WindowSharing> WindowSharing::forWindow(MainWindowController &controller)
{
    MainWindowController *c = &controller;
    SharingHostAdapter::Window window;
    window.window = controller.theWindow();
    window.selectedArticle = [c] {
        const QList<ArticlePtr> selected = c->articlesArrayController().selectedObjects();
        return selected.isEmpty() ? ArticlePtr() : selected.first();
    };
    QTabWidget *tabview = controller.widgets().tabview;
    // The web tabs are the tab view's pages that are tab controllers; the
    // Articles tab is not one.
    const auto shownTab = [tabview]() -> TabWebViewController * {
        // The cast gives null for the Articles tab's split, so only web tabs count.
        return tabview ? qobject_cast<TabWebViewController *>(tabview->currentWidget()) : nullptr;
    };
    window.selectedWebTab = [tabview, shownTab]() -> std::optional<SharingHostAdapter::WebTab> {
        TabWebViewController *tab = shownTab();
        if (!tab)
            return std::nullopt;
        SharingHostAdapter::WebTab shown;
        // An empty URL is stored as a null string, as WebTab's url field expects.
        shown.url = tab->url().isEmpty() ? QString() : tab->url();
        shown.label = PlainText::fromMenuText(tabview->tabText(tabview->currentIndex()));
        shown.hasModel = tab->model() != nullptr;
        // A tab found through the cast always has a controller.
        shown.hasController = true;
        return shown;
    };
    // Reads the selected text from the shown web tab, or from the preview when the Articles tab is
    // shown.
    window.currentSelection = [c, shownTab] {
        if (TabWebViewController *tab = shownTab())
            return tab->webview() ? tab->webview()->selectedText() : QString();
        return c->webview() ? c->webview()->selectedText() : QString();
    };
    window.openUrlInTab = [c](const QUrl &url) { c->openUrlInTab(url); };
    window.openURLInDefaultBrowser = [c](const QUrl &url) { c->openURLInDefaultBrowser(url); };
    window.showWithNotification
        = [c] { return c->desktopShell().notifications().showWithNotification(); };
    window.growlNotify = [c](const QByteArray &context, const QString &title,
                             const QString &description, const QString &name, int sequence) {
        c->growlNotify(context, title, description, name, sequence);
    };
    // Fields not named here keep their defaults.
    Parts parts { .window = controller.theWindow(),
                  .preview = controller.webview(),
                  .connector = &controller.googleconnector(),
                  .tabview = tabview };
    // The context-menu wiring happens only when the controller has state menus.
    if (ArticleStateMenus *menus = controller.articleStateMenus()) {
        parts.articlesTableMenu = menus->articlesTableMenu();
        parts.clickedArticle = [menus] { return menus->clickedArticle(); };
    }
    return std::make_unique<WindowSharing>(std::move(parts),
                                           std::make_unique<SharingHostAdapter>(std::move(window)));
}

WindowSharing::~WindowSharing()
{
    // The actions and the sheets call the controllers: they go first.
    delete m_actions;
    m_sheets.reset();
}

SharingActions &WindowSharing::actions()
{
    return *m_actions;
}

void WindowSharing::placeActions(QMainWindow *window)
{
    // A toolbar row of their own: on the main toolbar the seventeen service
    // items pushed the search field into the overflow menu.
    window->addToolBarBreak();
    auto *toolbar = window->addToolBar(QApplication::translate("MainWindow", "Send To"));
    toolbar->setObjectName(QStringLiteral("sharingToolbar"));
    toolbar->setMovable(false);
    toolbar->addActions(m_actions->serviceActions());
    toolbar->addSeparator();
    toolbar->addAction(m_actions->twitterItem);
    toolbar->addAction(m_actions->shareButton);
    toolbar->addAction(m_actions->mailThisItem);
    // The Share menu holds the send-to submenu and the tweet, mail and blog items.
    QMenu *share = window->menuBar()->addMenu(QApplication::translate("MainWindow", "&Share"));
    share->setObjectName(QStringLiteral("shareMenuBarMenu"));
    share->addMenu(m_actions->sentToMenu());
    share->addAction(m_actions->tweetThisMenu);
    share->addAction(m_actions->sendArticleByMail);
    share->addAction(m_actions->blogWithMenu);
    share->addAction(m_actions->blogWithOneMenu);
}

// Adds a separator and the four sharing items to the list's context menu. Each time the menu
// opens, the host stores the clicked row's article, and the items are enabled only when there is
// one.
void WindowSharing::placeContextItems(QMenu *tableMenu, std::function<ArticlePtr()> clickedArticle)
{
    tableMenu->addSeparator();
    tableMenu->addAction(m_actions->sentToContextMenu()->menuAction());
    tableMenu->addAction(m_actions->tweetThisContextMenu);
    tableMenu->addAction(m_actions->blogWithMenuContext);
    tableMenu->addAction(m_actions->blogWithOneMenuContext);
    SharingHostAdapter *host = m_host.get();
    connect(tableMenu, &QMenu::aboutToShow, this, [this, host, clickedArticle] {
        const ArticlePtr clicked = clickedArticle ? clickedArticle() : nullptr;
        host->setClickedArticle(clicked);
        for (QAction *action : m_actions->contextActions())
            action->setEnabled(clicked != nullptr);
    });
    // The menu hides before its item's action runs: the clicked row counts
    // until that action has read it, as a right-click's row does.
    connect(tableMenu, &QMenu::aboutToHide, this, [this, host] {
        // The zero delay queues the clearing behind the triggered action, so the action can still
        // read the article.
        QTimer::singleShot(0, this, [host] { host->setClickedArticle(nullptr); });
    });
}

// webTabSelected is true whenever a web tab is shown. webTabHasUrl also needs its URL to be
// non-empty, and a null URL counts as empty.
void WindowSharing::describeTab(ArticleActionRules::Facts &facts) const
{
    const std::optional<SharingHostAdapter::WebTab> tab = m_host->selectedWebTab();
    facts.webTabSelected = tab.has_value();
    facts.webTabHasUrl = tab && !tab->url.isEmpty();
}

// Builds facts from the selected article and the shown tab and asks the rules about each window
// action. An action changes state only when its decision carries an enabled value; otherwise it
// keeps the state it had.
void WindowSharing::tabChanged()
{
    ArticleActionRules::Facts facts;
    facts.hasSelection = m_host->sendToContext().selectedArticle != nullptr;
    describeTab(facts);
    for (QAction *action : m_actions->windowActions()) {
        const ArticleActionRules::Decision decision
            = ArticleActionRules::decideFor(action->objectName(), facts);
        if (decision.enabled)
            action->setEnabled(*decision.enabled);
    }
}

} // namespace tavik
