// The shell's commands around the window: sidebar management, preferences
// and the cache commands.
#include "app/articles/ArticleSheets.h"
#include "app/articles/NotesSheet.h"
#include "app/core/CacheMaintenance.h"
#include "app/desktop/DefaultReader.h"
#include "app/desktop/DesktopShell.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/sidebar/OpmlExport.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/window/HelpCommands.h"
#include "app/window/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "sync/SyncEngine.h"
#include "app/articles/MarkAllReadCommand.h"
#include "sync/SyncState.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace tavik {

// Builds the window's shell commands. The sidebar pane stacks the outline over the subscription
// manager's button bar, and drops on the outline go to that manager. The sheets, notes and cache
// maintenance objects are made here, and the preferences, cache and export items go into the File
// menu above Quit. installShellCommands must run before the other methods here:
// addSidebarStreamCommands uses m_subscriptions' context menu, and the cache commands use
// m_caches, both created here. Refresh from the sidebar menu does not fetch anything; it only
// queues the stream's key for the next refresh.
void MainWindowController::installShellCommands()
{
    // The sidebar pane: the outline over its add and remove buttons.
    auto *sidebarPane = new QWidget;
    auto *sidebarPaneLayout = new QVBoxLayout(sidebarPane);
    sidebarPaneLayout->setContentsMargins(0, 0, 0, 0);
    sidebarPaneLayout->setSpacing(0);
    sidebarPaneLayout->addWidget(m_sidebarView, 1);
    m_w.setSidebar(sidebarPane);
    // The last hook forgets the current feed, which also resets hasNoMoreItems, and then empties
    // the article list.
    m_subscriptions = std::make_unique<SubscriptionManager>(SubscriptionManager::Parts {
        m_sidebar.get(), m_sidebarView, m_connector, m_engine.get(), m_w.theWindow, m_undo,
        [this](const SidebarNodePtr &node) { buttonPres(node); }, this, [this] { clearWebpage(); },
        [this] {
            setCurrentFeed(QString());
            m_listController->clearList();
        } });
    sidebarPaneLayout->addWidget(m_subscriptions->buttonBar());
    // The handlers reach m_subscriptions only when a drop happens, so it must exist before any
    // drop.
    SidebarDropHandlers drops;
    drops.manageSubscriptionDrop
        = [this](const SidebarNodePtr &target, const SidebarNodePtr &dragged) {
              m_subscriptions->manageSubscriptionDrop(target, dragged);
          };
    drops.manageSubscriptionDropOutside
        = [this](const SidebarNodePtr &folder, const SidebarNodePtr &dragged) {
              m_subscriptions->manageSubscriptionDropOutside(folder, dragged);
          };
    m_sidebarView->dragDrop().setHandlers(std::move(drops));
    // This needs m_subscriptions, because its context menu gets the stream commands.
    addSidebarStreamCommands();
    m_articleSheets = std::make_unique<ArticleSheets>(
        ArticleSheets::Parts { m_sidebar.get(), m_connector, m_engine.get(), m_w.theWindow,
                               [this](const SidebarNodePtr &node) { buttonPres(node); }, this,
                               [this] { buttonPres(nullptr); } });
    m_notesSheet = std::make_unique<NotesSheet>(m_connector, m_engine->state(), m_w.theWindow);

    m_caches = std::make_unique<CacheMaintenance>(UserDefaults::standardUserDefaults(),
                                                  m_engine->state(),
                                                  CacheMaintenance::standardFolders());
    new HelpCommands(
        m_w.theWindow->menuBar(), [this](const QUrl &url) { openURLInDefaultBrowser(url); }, this);
    // The commands go into the menu that owns the Quit item. Without such a menu none are added,
    // but the sidebar, sheets and caches above are already set up.
    auto *fileMenu = qobject_cast<QMenu *>(m_w.quitItem->parent());
    if (!fileMenu)
        return;
    auto *preferences = new QAction(tr("Preferences..."), fileMenu);
    preferences->setObjectName(QStringLiteral("showPreferences:"));
    preferences->setShortcut(QKeySequence::Preferences);
    auto *clear = new QAction(tr("Clear Cache"), fileMenu);
    clear->setObjectName(QStringLiteral("clearLocalCache:"));
    auto *compact = new QAction(tr("Compact Database"), fileMenu);
    compact->setObjectName(QStringLiteral("optimizeDatabase:"));
    auto *exportOpml = new QAction(tr("Export Subscriptions..."), fileMenu);
    exportOpml->setObjectName(QStringLiteral("exportFeedsAsOPML:"));
    auto *opml
        = new OpmlExport(m_connector, DownloadManager::sharedInstance(), m_w.theWindow, this);
    connect(exportOpml, &QAction::triggered, opml, &OpmlExport::exportFeedsAsOPML);
    // The menu order is export, preferences, clear, compact, then a separator, all above Quit.
    fileMenu->insertActions(m_w.quitItem, { exportOpml, preferences, clear, compact });
    fileMenu->insertSeparator(m_w.quitItem);
    connect(preferences, &QAction::triggered, this, &MainWindowController::showPreferences);
    connect(clear, &QAction::triggered, this, &MainWindowController::clearLocalCache);
    connect(compact, &QAction::triggered, this, &MainWindowController::optimizeDatabase);
    // Both would change the database under a running refresh or cache cycle.
    connect(fileMenu, &QMenu::aboutToShow, this, [this, clear, compact] {
        // This is checked each time the menu opens, so the items follow the engine's state without
        // their own signals.
        const bool idle = !m_engine->state().isUpdatingUnreadCount.load()
            && !m_engine->state().isCachingAllInBackground.load();
        clear->setEnabled(idle);
        compact->setEnabled(idle);
    });
}

// The sidebar's context menu acts on the row it was opened for, which need
// not be the selected one.
void MainWindowController::addSidebarStreamCommands()
{
    QMenu *menu = m_subscriptions->contextMenu();
    menu->addSeparator();
    QAction *markAllRead = menu->addAction(tr("Mark All as Read"));
    markAllRead->setObjectName(QStringLiteral("markAllArticlesReadMenu:"));
    m_subscriptions->addMarkAllReadAction(markAllRead);
    // Without a node or a mark-all command the item does nothing.
    connect(markAllRead, &QAction::triggered, this, [this] {
        const SidebarNodePtr node = m_subscriptions->selectedSidebarnode();
        if (node && m_markAll)
            m_markAll->markAllArticlesReadMenu(node->nodeKey());
    });
    QAction *refresh = menu->addAction(tr("Refresh"));
    refresh->setObjectName(QStringLiteral("manuallyRefreshFeedMenu:"));
    connect(refresh, &QAction::triggered, this,
            [this] { manuallyRefreshFeedMenu(m_subscriptions->selectedSidebarnode()); });
}

// A missing node or an empty key adds nothing to the renew list.
void MainWindowController::manuallyRefreshFeedMenu(const SidebarNodePtr &node)
{
    // The next refresh reads the stream again from the service.
    if (node && !node->nodeKey().isEmpty())
        m_engine->state().addToRenewArray(node->nodeKey());
}

void MainWindowController::showPreferences()
{
    // The controller is made on first use and kept, so later calls only open its sheet again with
    // the same delegate, readers and hot key.
    if (!m_prefControl) {
        m_prefControl
            = new PreferencesWindowController(UserDefaults::standardUserDefaults(), m_w.theWindow);
        m_prefControl->setDelegate({ [this] { revokeAccessToken(); }, {} });
        // When the options give no reader, a new DefaultReader is used.
        m_prefControl->setFeedReaders(m_options.defaultReader ? m_options.defaultReader
                                                              : std::make_shared<DefaultReader>());
        m_prefControl->setHotKey(&m_desktopShell->hotKey());
    }
    m_prefControl->beginSheet();
}

// The null check lets this run before installShellCommands has made m_caches.
void MainWindowController::cleanImageCache()
{
    if (m_caches)
        m_caches->cleanImageCache();
}

// Unlike cleanImageCache, this assumes m_caches exists, so installShellCommands must have run.
void MainWindowController::clearLocalCache()
{
    // The callback restarts background caching of all feeds through the engine.
    m_caches->clearLocalCache(true, [this] { m_engine->cacheAllFeedsInBackground(); });
}

void MainWindowController::optimizeDatabase()
{
    // This passes an empty callback, so nothing follows the compaction here.
    m_caches->optimizeDatabase({});
}

} // namespace tavik
