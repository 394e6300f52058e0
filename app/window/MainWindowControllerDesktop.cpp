// The window's ties to the desktop: tray, launcher count, title, and the
// requests of other instances over the session bus.
#include "app/articles/ArticleActionStates.h"
#include "app/articles/ArticleListCommands.h"
#include "app/articles/ArticleMenuItems.h"
#include "app/articles/ArticleSheetItems.h"
#include "app/articles/ArticleStateMenus.h"
#include "app/articles/MarkAllReadCommand.h"
#include "app/articles/NotesSheet.h"
#include "app/balloons/StatusHud.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/KeyboardGlue.h"
#include "app/desktop/StatusBarMenuItems.h"
#include "app/desktop/TrackpadGestures.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/tabs/TabsAndDownloads.h"
#include "app/window/MainWindowController.h"
#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"
#include "sync/FaviconStore.h"
#include "sync/Sidebar.h"
#include "sync/SyncContext.h"
#include "sync/SyncEngine.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tavik {

void MainWindowController::makeDesktopShell()
{
    // Closing the window hides it; the tray, the launcher or a second
    // `tavik` bring it back, and Quit ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    DesktopShell::Ports ports;
    ports.display.window = m_w.theWindow;
    // A session bus given in m_options replaces the user's session bus.
    ports.display.bus = m_options.sessionBus.value_or(QDBusConnection::sessionBus());
    ports.display.numberOfUnread = [this] { return m_engine->state().numberOfUnread.load(); };
    ports.display.unreadCountFromDatabase = [] { return SyncEngine::getUnreadCountFromDB(); };
    // Every open menu of ours is the application's active popup.
    ports.display.menuIsOpen
        = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; };
    ports.display.originalIcon = QImage(QStringLiteral(":/images/tavik.png"));
    // A status-item factory given in m_options replaces the system tray item.
    ports.display.makeStatusItem
        = m_options.makeStatusItem ? m_options.makeStatusItem : &StatusItem::makeSystemTrayItem;
    ports.subscribe = [this](const QString &address, std::function<void()> finished) {
        m_subscriptions->addFeedToGoogle(address, std::move(finished));
    };
    ports.newNote = [this](const QString &text) { return newNote(text); };
    ports.reload = [this] { reloadButtonPressed(); };
    ports.markAllAsReadDockMenu = [this] {
        // Before m_markAll exists, the dock menu's mark-all command does nothing.
        if (m_markAll)
            m_markAll->markAllAsReadDockMenu();
    };
    // The badge shown is the sidebar's count for the reading list.
    ports.readingListBadge = [this] { return m_sidebar->getBadge(SyncContext::ReadingList); };
    ports.menuBar = m_w.theWindow->menuBar();
    ports.defaultReader
        = m_options.defaultReader ? m_options.defaultReader : std::make_shared<DefaultReader>();
    makeNotificationPorts(ports.notifications);
    // The tray menu's article items act on the list's selection, or in front
    // of a web tab on the tab's article.
    StatusBarMenuItems::Hooks statusHooks;
    // currentArticle() gives the article these hooks act on; refreshArticleCommands below chooses
    // between the web tab's article and the list's selection.
    statusHooks.selectedArticle = [this] { return currentArticle(); };
    statusHooks.refreshArticleCommands = [this] {
        if (const std::optional<ArticlePtr> tabArticle = webTabArticle())
            ArticleActionStates::applyMenusWithWebTab(m_w.theWindow, *tabArticle);
        else
            ArticleActionStates::apply(
                m_w.theWindow, ArticleActionStates::factsFor(selectedArticle(), selectedNodeKey()));
    };
    statusHooks.sidebarHasFocus = [this] { return m_sidebarView && m_sidebarView->hasFocus(); };
    statusHooks.toggleUnread = [this](const ArticlePtr &article) {
        m_stateActions->mainMenuArticlesUnreadAction(article);
    };
    statusHooks.toggleFavor
        = [this](const ArticlePtr &article) { m_stateActions->toggleFavor(article); };
    statusHooks.openWebsite = [this] { m_articleMenuItems->menuOpenWebsiteAction(0); };
    statusHooks.editTags = [this](const ArticlePtr &article) {
        if (auto *items = m_articleStateMenus->findChild<ArticleSheetItems *>())
            items->editTags(article);
    };
    auto *statusItems = new StatusBarMenuItems(m_w.theWindow, std::move(statusHooks), this);
    // For items [A, B, separator], the insert at index 2 gives [A, B, mark-all, separator], and
    // Quit then follows. items() must not be empty.
    ports.statusMenuActions = statusItems->items();
    // The stream's command goes before the separator that ends the article's.
    ports.statusMenuActions.insert(ports.statusMenuActions.size() - 1, makeStatusMarkAllReadItem());
    ports.statusMenuActions.append(m_w.quitItem);
    ports.poster = QVariant::fromValue(static_cast<QObject *>(this));
    m_desktopShell = std::make_unique<DesktopShell>(std::move(ports));
    m_desktopShell->unreadDisplay().setIconShownIn();
    // The dock menu comes from the shell, so it can be watched only after the shell is made.
    statusItems->watch(m_desktopShell->dockMenu()->appDockMenu());
    // Subscribing reports through the desktop's notices where they are on.
    m_subscriptions->setNotifier(
        [this](const QString &title, const QString &text, const QString &name) {
            // Returns false when the desktop's notices are off, so nothing is shown. Otherwise it
            // posts a notice with no context and sequence 0, and returns true.
            if (!m_desktopShell->notifications().showWithNotification())
                return false;
            growlNotify({}, title, text, name, 0);
            return true;
        });
}

QAction *MainWindowController::makeStatusMarkAllReadItem()
{
    auto *item
        = new QAction(QApplication::translate("MainWindow", "Mark All as Read"), m_w.theWindow);
    item->setObjectName(QStringLiteral("menumarkAllReadItemStatus"));
    // The item starts disabled; the subscription manager enables it and the main menu's item
    // together.
    item->setEnabled(false);
    connect(item, &QAction::triggered, this, &MainWindowController::markAllReadOfSelectedRow);
    // Both follow the sidebar's row: only rows of YOUR STUFF, feeds and
    // folders can be marked read.
    m_subscriptions->addMarkAllReadAction(m_menumarkAllReadItem);
    m_subscriptions->addMarkAllReadAction(item);
    return item;
}

void MainWindowController::markAllReadOfSelectedRow()
{
    // Nothing happens when no sidebar row is selected or m_markAll is not yet made.
    if (const SidebarNodePtr node = m_sidebar->selectedNode(); node && m_markAll)
        m_markAll->markAllArticlesReadMenu(node->nodeKey());
}

// Returns false when an open notes sheet is brought forward instead. Returns true after a new
// sheet is opened with the text as its note.
bool MainWindowController::newNote(const QString &text)
{
    // The open sheet may hold what the user is typing: it is not replaced.
    if (QWidget *open = m_notesSheet->openSheet(); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        return false;
    }
    m_notesSheet->setServiceNote(text);
    m_notesSheet->addNotesClicked();
    return true;
}

void MainWindowController::makeNotificationPorts(DesktopNotifications::Ports &ports)
{
    ports.bus = m_options.sessionBus.value_or(QDBusConnection::sessionBus());
    ports.originalIcon = QImage(QStringLiteral(":/images/tavik.png"));
    // The site icon reads the whole favicon store on each call and looks up the host. An unknown
    // host gives an empty image.
    ports.siteIcon = [](const QString &host) { return FaviconStore().read().value(host); };
    // The window's own state actions: they correct the sidebar's badges,
    // the title and the tray as a read in the list does. The notice's copy
    // is as unread as the article was when it was announced; the store
    // knows whether the user has read it since.
    ports.markItemAsRead = [this](const ArticlePtr &article) {
        // Notices can fire before the state actions exist; the click is then ignored.
        if (!m_stateActions)
            return;
        // The article's read flag is set before the store is told. The order of these two calls is
        // kept as is.
        ArticleStateActions::setArtRead(article);
        m_stateActions->markStoredUnreadItemAsRead(article);
    };
    ports.markItemAsClicked = [this](const ArticlePtr &article) {
        if (m_stateActions)
            markItemAsClicked(article);
    };
    ports.showMainWindow = [this] { m_desktopShell->showMainWindow(); };
    ports.openLink = [this](const QUrl &url) { openUrlInTab(url); };
}

void MainWindowController::growlNotify(const QByteArray &context, const QString &title,
                                       const QString &description, const QString &name,
                                       int sequence)
{
    m_desktopShell->notifications().growlNotify(context, title, description, name, sequence);
}

void MainWindowController::makeKeyboardGlue()
{
    KeyboardGlue::Ports ports;
    ports.sidebarHasFocus = [this] { return m_sidebarView && m_sidebarView->hasFocus(); };
    ports.previewState = [this] { return previewReadingState(); };
    ports.actions.insert(KeyMap::Action::FocusSidebar, [this] { m_sidebarView->setFocus(); });
    ports.actions.insert(KeyMap::Action::OpenSidebarItem, [this] { openAboURL(); });
    ports.actions.insert(KeyMap::Action::MarkAllRead, [this] {
        if (const SidebarNodePtr node = m_sidebar->selectedNode(); node && m_markAll)
            m_markAll->markAllArticlesReadMenu(node->nodeKey());
    });
    // moveInArticleTable takes 0 for up and 1 for down. The swipe handler below uses the same
    // mapping.
    ports.actions.insert(KeyMap::Action::MoveUp,
                         [this] { m_listController->moveInArticleTable(0); });
    ports.actions.insert(KeyMap::Action::ScrollPageUp,
                         [this] { m_preview->scrollPreviewPageUp(); });
    ports.actions.insert(KeyMap::Action::ScrollPageDown,
                         [this] { m_preview->scrollPreviewPageDown(); });
    ports.actions.insert(KeyMap::Action::MoveDown,
                         [this] { m_listController->moveInArticleTable(1); });
    ports.actions.insert(KeyMap::Action::ShowNextUnread,
                         [this] { m_listCommands->showNextUnreadArticle(); });
    // menuOpenWebsiteAction takes 0 for the plain command and 1 for the alternate one.
    ports.actions.insert(KeyMap::Action::OpenWebsite,
                         [this] { m_articleMenuItems->menuOpenWebsiteAction(0); });
    ports.actions.insert(KeyMap::Action::OpenWebsiteAlternate,
                         [this] { m_articleMenuItems->menuOpenWebsiteAction(1); });
    m_keyboard = std::make_unique<KeyboardGlue>(std::move(ports));
    m_keyboard->watchWebView(m_preview);
    // The table passes its key presses to handleKeyDown, while the preview and the window are
    // watched by KeyboardGlue.
    m_table->setKeyDownHandler([this](QKeyEvent *event) { return handleKeyDown(event); });
    m_keyboard->watch(m_w.theWindow);
}

void MainWindowController::showUnreadOnIconAndTitle(int count)
{
    m_desktopShell->unreadDisplay().showUnreadOnIconAndTitle(count);
    // The HUD's label is read after the display has taken the new count, so it shows the same
    // figure.
    if (m_statusHud)
        m_statusHud->setHudLabel(m_desktopShell->unreadDisplay().hudLabel());
}

void MainWindowController::checkForDefault()
{
    m_desktopShell->sidebarFilled();
}

void MainWindowController::makeTrackpadGestures()
{
    TrackpadGestures::Ports ports;
    ports.makeTLarger = [this] { makeTLarger(); };
    ports.makeTSmaler = [this] { makeTSmaler(); };
    ports.swipe = [this](SwipeDirection direction) { swipeWithEvent(direction); };
    m_gestures = std::make_unique<TrackpadGestures>(std::move(ports));
    m_gestures->watch(m_w.theWindow);
}

void MainWindowController::swipeWithEvent(SwipeDirection direction)
{
    // When the current tab holds a web view, a horizontal swipe goes back (x > 0) or forward (x <
    // 0). A vertical swipe scrolls one window height, up for y > 0, and x wins over y.
    if (TabWebViewController *tab
        = m_tabsAndDownloads->webTabs().controllerAt(m_w.tabview->currentIndex())) {
        QWebEngineView *view = tab->webview();
        if (direction.x > 0)
            view->back();
        else if (direction.x < 0)
            view->forward();
        else if (direction.y != 0)
            view->page()->runJavaScript(
                direction.y > 0 ? QStringLiteral("window.scrollBy(0, -window.innerHeight)")
                                : QStringLiteral("window.scrollBy(0, window.innerHeight)"));
        return;
    }
    // With no web tab in front, x > 0 focuses the sidebar and x < 0 the article table. y moves the
    // sidebar's row when the sidebar has focus, and otherwise the article selection, with y > 0
    // moving up.
    if (direction.x > 0) {
        m_sidebarView->setFocus();
    } else if (direction.x < 0) {
        setFocusOnArticlesTable();
    } else if (direction.y != 0 && m_sidebarView->hasFocus()) {
        const QModelIndex current = m_sidebarView->currentIndex();
        const QModelIndex next = direction.y > 0 ? m_sidebarView->indexAbove(current)
                                                 : m_sidebarView->indexBelow(current);
        // At the first or last row, the neighbouring index is invalid and the selection stays
        // where it is.
        if (next.isValid()) {
            m_sidebarView->setCurrentIndex(next);
            m_sidebarView->scrollTo(next);
        }
    } else if (direction.y != 0) {
        m_listController->moveInArticleTable(direction.y > 0 ? 0 : 1);
    }
}

} // namespace tavik
