/*
 * Builds the main window's sharing feature. The constructor creates the sheets widget first, then
 * the send-to and tweet controllers over the host adapter and those sheets, and hands the
 * controllers back to the sheets. Controller calls are wrapped in SharingActions, which are placed
 * on a toolbar row of their own and in a "Share" menu. forWindow turns a MainWindowController into
 * the adapter's callbacks. Destruction removes the sheets before the controllers and the host.
 */
#include "app/WindowSharing.h"

#include "reading/ui/PreviewWebview.h"
#include "app/MainWindowController.h"
#include "app/SharingHostAdapter.h"
#include "data/reader/GoogleConnector.h"
#include "reading/ArticleListModel.h"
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
#include <QToolBar>
#include <QWebEngineView>

namespace tavik {

// Members are initialised in declaration order, so m_host and m_sheets exist before the
// controllers that keep references to them are built below.
WindowSharing::WindowSharing(Parts parts, std::unique_ptr<SharingHostAdapter> host)
    : QObject(nullptr)
    , m_host(std::move(host))
    , m_sheets(std::make_unique<SharingSheetsWidget>(parts.window))
{
    m_sendTo = std::make_unique<SendToController>(*m_host, *m_sheets);
    GoogleConnector *connector = parts.connector;
    // Stays an empty function when there is no connector, so the tweet controller then has no
    // reader shortener.
    ShortenerChoice::ReaderShortener readerShortener;
    if (connector)
        readerShortener = [connector](const QString &url) { return connector->shortenURL(url); };
    m_tweet = std::make_unique<TweetController>(*m_host, *m_sheets, readerShortener);
    m_sheets->setControllers(m_sendTo.get(), m_tweet.get());
    // A raw pointer is enough: m_host is owned here and lives as long as the sheets' callback can
    // run.
    SharingHostAdapter *host_ = m_host.get();
    m_sheets->setOpenExternally(
        [host_](const QUrl &url) { host_->openURLInDefaultBrowser(url.toString()); });

    SendToController *sendTo = m_sendTo.get();
    TweetController *tweet = m_tweet.get();
    // Parented to this object, so Qt deletes the actions along with it. The four callbacks hold
    // raw controller pointers owned by the members above.
    m_actions = new SharingActions({ [sendTo](int tag) { sendTo->sendToServiceClicked(tag); },
                                     [tweet] { tweet->menuButtonTweetAction(); },
                                     [sendTo] { sendTo->mailLinkToArticlePage(); },
                                     [sendTo] { sendTo->shareML(); } },
                                   this);
    m_actions->applyBlogMenus(SendToController::initBlogWithMenu(),
                              SendToController::initBlogWithMenuContext());
    // Without a window the actions still exist and still follow selectionChanged, but they appear
    // on no toolbar or menu.
    if (parts.window)
        placeActions(parts.window);
    // The authorisation may end in the preview as well as in its sheet.
    if (parts.preview)
        connect(parts.preview, &QWebEngineView::loadFinished, this,
                [tweet, preview = parts.preview](bool) {
                    // Runs on every finished load, successful or not, because the bool is ignored;
                    // the tweet controller decides whether the URL concerns it.
                    tweet->authorizationPageLoaded(preview->url());
                });
}

// Each lambda captures a raw pointer to the controller, so the controller must outlive the
// returned object. openMail is left unset here.
std::unique_ptr<WindowSharing> WindowSharing::forWindow(MainWindowController &controller)
{
    MainWindowController *c = &controller;
    SharingHostAdapter::Window window;
    window.window = controller.theWindow();
    window.selectedArticle = [c] {
        const QList<ArticlePtr> selected = c->articlesArrayController().selectedObjects();
        // Only the first selected article is shared; an empty selection gives a null ArticlePtr.
        return selected.isEmpty() ? ArticlePtr() : selected.first();
    };
    // A missing webview yields an empty selection rather than a call through null.
    window.currentSelection
        = [c] { return c->webview() ? c->webview()->selectedText() : QString(); };
    window.openUrlInTab = [c](const QUrl &url) { c->openUrlInTab(url); };
    window.openURLInDefaultBrowser = [c](const QUrl &url) { c->openURLInDefaultBrowser(url); };
    return std::make_unique<WindowSharing>(
        Parts { controller.theWindow(), controller.webview(), &controller.googleconnector() },
        std::make_unique<SharingHostAdapter>(std::move(window)));
}

// After the explicit reset, the remaining members are destroyed in reverse declaration order:
// tweet, then send-to, then the host.
WindowSharing::~WindowSharing()
{
    // The sheets report to the controllers: they go first.
    m_sheets.reset();
}

// Adds a toolbar row and a "Share" menu at the end of the menu bar. A second call would add them
// again.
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
    QMenu *share = window->menuBar()->addMenu(QApplication::translate("MainWindow", "&Share"));
    share->setObjectName(QStringLiteral("shareMenuBarMenu"));
    share->addMenu(m_actions->sentToMenu());
    share->addAction(m_actions->tweetThisMenu);
    share->addAction(m_actions->sendArticleByMail);
    share->addAction(m_actions->blogWithMenu);
    share->addAction(m_actions->blogWithOneMenu);
}

// Every action from allActions gets the same flag; no action has a rule of its own.
void WindowSharing::selectionChanged(bool hasSelectedArticle)
{
    for (QAction *action : m_actions->allActions())
        action->setEnabled(hasSelectedArticle);
}

} // namespace tavik
