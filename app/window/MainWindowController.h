#pragma once

#include "app/desktop/DesktopNotifications.h"
#include "app/desktop/StatusItem.h"
#include "app/sidebar/SidebarView.h"
#include "app/window/MainWindowWidgets.h"
#include "data/reader/AuthSheetDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadGroup.h"
#include "reading/ArticleListShellPort.h"
#include "sync/FolderRenameAtService.h"
#include "sync/ShellPort.h"
#include "sync/StatusPort.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QUndoStack;

namespace tavik {

namespace KeyMap {
struct Context;
}

class ArticleImageCache;
class BalloonWindows;
class StatusHud;
class CacheMaintenance;
class ArticleListAdapter;
class ArticleListCommands;
class ArticleMenuItems;
class ArticleStateMenus;
class ArticleSheets;
class NotesSheet;
class ArticleListController;
class ArticleListModel;
class ArticleStateActions;
class ArticleStateMenus;
class ArticleTableModel;
class ArticlesTableView;
class AuthSheetPort;
class CachingPanel;
class WindowSharing;
class TabsAndDownloads;
class TabCommands;
class PreviewLinks;
class DefaultBrowser;
class DDFileLogger;
class DefaultReader;
class DesktopShell;
class GoogleConnector;
class KeyboardGlue;
struct SwipeDirection;
class TrackpadGestures;
class MarkAllReadCommand;
class IXSCNotificationManager;
class PreviewWebview;
class QImageCodec;
class PreferencesWindowController;
class Sidebar;
class SubscriptionManager;
class SyncEngine;

// The application delegate and the one window controller: it builds the
// window, owns the reader client, the sidebar's store and view, the
// synchronisation engine and the article list, and is the shell, status and
// list ports they reach the window through.
class MainWindowController : public QObject,
                             public ShellPort,
                             public StatusPort,
                             public ArticleListShellPort,
                             public AuthSheetDelegate,
                             public SidebarViewDelegate
{
    Q_OBJECT

public:
    // What tests and the benchmark replace; the defaults are the program's.
    struct Options
    {
        // The keyboard modifiers held at launch.
        std::function<Qt::KeyboardModifiers()> launchModifiers;
        // Ends the process once the quit sequence has run.
        std::function<void()> quit;
        // Starts the program anew (detached, no arguments); false on failure.
        std::function<bool(const QString &program)> launchDetached;
        // The sign-in sheet; the GTMOAuth2 window by default.
        std::shared_ptr<AuthSheetPort> authSheet;
        // Opens an http(s) address in the desktop's browser.
        std::function<void(const QUrl &url)> openUrl;
        // The tray item; the desktop's tray (none without one) by default.
        std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
        // The desktop's feed-reader setting; xdg-mime by default.
        std::shared_ptr<DefaultReader> defaultReader;
        bool installFileLogger = true;
        bool startTimerThreads = true;
        // The desktop's session bus (notices, launcher count, portal); the
        // process's own by default.
        std::optional<QDBusConnection> sessionBus;
    };

    MainWindowController();
    explicit MainWindowController(Options options);
    ~MainWindowController() override;

    // The start-up in its order, ending with makeWindow().
    void awakeFromNib();
    void makeWindow();
    void checkForLayout();

    // --- Fields other parts read ---------------------------------------------------
    QMainWindow *theWindow() const { return m_w.theWindow; }
    const MainWindowWidgets &widgets() const { return m_w; }
    GoogleConnector &googleconnector() { return *m_connector; }
    Sidebar &sidebar() { return *m_sidebar; }
    SidebarView *sidebarView() const { return m_sidebarView; }
    SyncEngine &engine() { return *m_engine; }
    ArticleListModel &articlesArrayController() { return *m_listModel; }
    ArticleListController &articleList() { return *m_listController; }
    ArticlesTableView *articlesTable() const { return m_table; }
    PreviewWebview *webview() const { return m_preview; }
    CachingPanel *cachingHUD() const { return m_cachingPanel; }
    QUndoStack *undoManager() const { return m_undo; }
    DesktopShell &desktopShell() { return *m_desktopShell; }
    SubscriptionManager *subscriptions() const { return m_subscriptions.get(); }
    // The comment and annotation balloons, and the tray's pop-up list.
    BalloonWindows *balloons() const { return m_balloons.get(); }
    StatusHud *statusHud() const { return m_statusHud.get(); }
    // The article's tag and comment sheets.
    ArticleSheets *articleSheets() const { return m_articleSheets.get(); }
    NotesSheet *notesSheet() const { return m_notesSheet.get(); }
    // The Edit and Article menus and the list's context menu.
    ArticleStateMenus *articleStateMenus() const { return m_articleStateMenus; }
    int networkConnections() const { return m_networkConnections.load(); }
    bool isVerbose() const { return m_verbose; }
    // The application log a crash report carries: the log files, newest
    // first, cut to their last part.
    QString crashReportApplicationLog() const;
    // The "Not verified" alert while it is shown.
    QMessageBox *notVerifiedAlert() const { return m_notVerifiedAlert; }

    // --- Sign-in and account ------------------------------------------------------------
    void firstAuthForPopulateOutlineContents();
    void windowControllerFinishedWithAuth(std::shared_ptr<GTMOAuth2Authentication> auth,
                                          const Error &error) override;
    void newOAuthWindowControllerFinishedWithAuth(std::shared_ptr<GTMOAuth2Authentication> auth,
                                                  const Error &error) override;
    bool hasNonOAuthAccount();
    void revokeAccessToken();
    void showUpdatingDB();
    // The desktop's services entry: the notes sheet with the handed-over
    // text; false when the sheet is open already (it is only raised).
    bool newNote(const QString &text);
    // Relaunches the program on the new account's folder.
    void reloadDB();

    // --- Commands ---------------------------------------------------------------------------
    void reloadButtonPressed();
    void toggleFullscreen();
    void makeTLarger();
    void makeTSmaler();
    // The quit sequence: saves the layout, stops the threads, ends the process.
    void applicationShouldTerminate();
    void saveLayout();
    // Opens the one preferences window, created on first use.
    void showPreferences();
    // The cache commands; both refused while a refresh or cache cycle runs.
    void clearLocalCache();
    void optimizeDatabase();

    // --- Sidebar -------------------------------------------------------------------------------
    void reloadSidebar();
    void reloadSidebarAction();
    void setSidebarNodeBadge(const QVariantList &keyAndCount);
    void unsetSidebarNodeBadge(const QString &key);
    void buttonDefaultHandler(const SidebarNodePtr &node);
    void sidebarSelectionDidChange(const SidebarNodePtr &node) override;
    void setFocusOnArticlesTable() override;
    void sidebarEditEnded(const SidebarNodePtr &node, const QString &text) override;
    bool handleKeyDown(QKeyEvent *event) override;
    void openAboURL() override;
    // Names the row's stream for the next refresh to read again.
    void manuallyRefreshFeedMenu(const SidebarNodePtr &node);
    // Renames at the service (worker); the caption follows a YES.
    bool setNameForFeed(const QString &name, const QString &feed);
    // The service's part (FolderRenameAtService).
    FolderRenameAtService::Outcome renameFolder(const QString &folderKey, const QString &name);

    // --- Article list and view ------------------------------------------------------------------
    void tableViewSelectionDidChange();
    void articlesTableDoubleAction();
    void openUrlInTab(const QUrl &url);
    void openURLInDefaultBrowser(const QUrl &url);
    void clearWebpage();
    void setSearchfieldText();
    void showMenuForEnclosures();

    // --- ShellPort ------------------------------------------------------------------------------
    bool checkIfWeHaveStoredData() override;
    void showUnreadOnIconAndTitle(int count) override;
    void cleanImageCache() override;
    void checkForDefault() override;
    void growlNotify(const QByteArray &context, const QString &title, const QString &description,
                     const QString &name, int sequence) override;
    bool isWindowShown() const override;
    void setLatestUnreadArticles(const QList<ArticlePtr> &articles) override;

    // --- StatusPort -----------------------------------------------------------------------------
    void applyStatusLine(const StatusLineState &state) override;

    // --- ArticleListShellPort
    // ---------------------------------------------------------------------
    QString currentFeed() const override;
    void setCurrentFeed(const QString &streamId) override;
    QSet<QString> allTags() const override;
    QString selectedNodeKey() const override;
    bool isUpdatingUnreadCount() const override;
    void setCachingState(const QString &text) override;
    void selectArticlesTab() override;
    void hideLikers() override;
    void scrollRowToVisible(qsizetype row) override;

    QString searchFieldText() const override;
    void deselectAllSidebarRows() override;
    bool canSelectSidebarItem(const QString &key) override;
    void selectSidebarItem(const QString &key) override;

    // --- AuthSheetDelegate
    // ---------------------------------------------------------------------------
    QObject *window() override;

    // Registers the preview's URL scheme; before the application object exists.
    static void registerSchemes();
    // A process started by a relaunch ("relaunchFromPid" set) waits, at most
    // this long, for the one that started it to end; before the defaults
    // are read. True when this process was started by a relaunch.
    static bool waitForRelaunchingProcess(int timeoutMs = 5000);

signals:
    // The sign-in succeeded but the keychain could not keep it.
    void signInNotRemembered();

private:
    class ApplicationDelegate;
    class PasswordPrompts;

    void configureLogging();
    // The reader client's ports: the sheet, the delegate, the password dialogs.
    void installClientPorts();
    void createFolders();
    void buildArticleViews();
    void connectArticleStates();
    void connectListMenus();
    // Website, enclosure and next-article items of the article menus.
    void connectArticleMenuItems(ArticleStateMenus &menus);
    void buildSidebar();
    // The sidebar pane with its management, the preferences and cache commands.
    void installShellCommands();
    // Mark all as read and refresh in the sidebar's context menu.
    void addSidebarStreamCommands();
    void addSections();
    void registerObservers();
    void applySidebarWidth();
    void connectCommands();
    void showSpinner();
    void hideSpinner();
    void runNodeAction(const SidebarNodePtr &node);
    // An inline rename that ended: at the service, then the row, the
    // subscription list or the store's key.
    void renameFeedRow(const SidebarNodePtr &node, const QString &text);
    void renameFolderRow(const SidebarNodePtr &node, const QString &text);
    // The renamed label's unread count from counts asked for after the
    // rename; nullopt when they are older or not usable.
    static std::optional<qint64> renamedLabelCount(const QString &reply, const QString &oldKey,
                                                   const QString &newKey);
    // The renamed folder's row under its new key, or folded into the row
    // that already has it, with the label's unread count as its badge.
    static void refileRenamedFolder(Sidebar &sidebar, const SidebarNodePtr &node,
                                    const QString &newKey, const QString &text, qint64 unread);
    // Why a folder rename failed, or what the service kept of the old name.
    void tellFolderRenameOutcome(FolderRenameAtService::Outcome outcome, const QString &oldName,
                                 const QString &newName);
    void buttonPres(const SidebarNodePtr &node);
    void searchListOpen(const SidebarNodePtr &node);
    void loadPreviewPage(const ArticlePtr &article);
    void showNotVerified();
    void tellSignInNotRemembered();
    void populateOutlineContents();
    void quitApplication();
    void makeDesktopShell();
    // The tray menu's mark-all-read, which acts like the menu bar's.
    QAction *makeStatusMarkAllReadItem();
    // Marks the selected sidebar row's stream read, after the confirmation.
    void markAllReadOfSelectedRow();
    void makeNotificationPorts(DesktopNotifications::Ports &ports);
    void makeKeyboardGlue();
    void makeTrackpadGestures();
    // A discrete trackpad swipe: history and pages in front of a web tab,
    // else focus and rows of the sidebar and the list.
    void swipeWithEvent(SwipeDirection direction);
    // Tab commands, the article view's links, the feed's website.
    void connectTabsAndLinks();
    void connectArticleToolbar();
    // Marks the article clicked at the service, on one of the window's threads.
    void markItemAsClicked(const ArticlePtr &article);
    void makeListCommands();
    // The list's font and row height, and its columns, from the defaults.
    void applyListRowHeight();
    void applyColumns();
    // How far the reading view is scrolled; no document while it shows none.
    KeyMap::Context previewReadingState() const;
    void makeBalloons();
    // The list's first selected article; null when none.
    ArticlePtr selectedArticle() const;
    // In front of a web tab, the article its model holds (null: none); no
    // value while the Articles tab is in front.
    std::optional<ArticlePtr> webTabArticle() const;
    // What the article commands act on: the web tab's article in front of
    // one, else the list's.
    ArticlePtr currentArticle() const;

    Options m_options;
    // The row actions and the workers of the window's own operations: they
    // end before anything they use is torn down.
    ThreadGroup m_threads;
    MainWindowWidgets m_w;
    std::shared_ptr<GoogleConnector> m_connector;
    std::unique_ptr<Sidebar> m_sidebar;
    SidebarView *m_sidebarView = nullptr;
    std::unique_ptr<QImageCodec> m_imageCodec;
    std::shared_ptr<ArticleImageCache> m_imageCache;
    std::unique_ptr<ArticleListModel> m_listModel;
    std::unique_ptr<ArticleListController> m_listController;
    std::unique_ptr<ArticleListAdapter> m_listPort;
    std::unique_ptr<ArticleStateActions> m_stateActions;
    std::unique_ptr<SyncEngine> m_engine;
    std::unique_ptr<DesktopShell> m_desktopShell;
    std::unique_ptr<KeyboardGlue> m_keyboard;
    std::unique_ptr<TrackpadGestures> m_gestures;
    std::unique_ptr<SubscriptionManager> m_subscriptions;
    QPointer<PreferencesWindowController> m_prefControl;
    std::unique_ptr<CacheMaintenance> m_caches;
    std::unique_ptr<ArticleSheets> m_articleSheets;
    std::unique_ptr<NotesSheet> m_notesSheet;
    ArticleTableModel *m_tableModel = nullptr;
    ArticlesTableView *m_table = nullptr;
    PreviewWebview *m_preview = nullptr;
    CachingPanel *m_cachingPanel = nullptr;
    std::unique_ptr<TabsAndDownloads> m_tabsAndDownloads;
    std::unique_ptr<DefaultBrowser> m_defaultBrowser;
    std::unique_ptr<TabCommands> m_tabCommands;
    PreviewLinks *m_previewLinks = nullptr;
    QUndoStack *m_undo = nullptr;
    std::shared_ptr<DDFileLogger> m_fileLogger;
    std::unique_ptr<IXSCNotificationManager> m_systemConfigNotificationManager;
    QList<NotificationCenter::ObserverToken> m_observers;
    std::atomic<int> m_networkConnections { 0 };
    QPointer<QMessageBox> m_notVerifiedAlert;
    QPointer<QWidget> m_updatingDBPanel;
    bool m_verbose = false;
    bool m_quitting = false;
    bool m_signInNoticeShown = false;
    // Clicks, likers, next-article commands and drags of the list.
    ArticleListCommands *m_listCommands = nullptr;
    ArticleMenuItems *m_articleMenuItems = nullptr;
    std::unique_ptr<BalloonWindows> m_balloons;
    std::unique_ptr<StatusHud> m_statusHud;
    QPointer<MarkAllReadCommand> m_markAll;
    // The menu bar's mark-all-read; it follows the sidebar's row like the
    // toolbar's and the tray's.
    QPointer<QAction> m_menumarkAllReadItem;
    // Sharing: its toolbar items, menu and sheets.
    std::unique_ptr<WindowSharing> m_sharing;
    ArticleStateMenus *m_articleStateMenus = nullptr;
};

} // namespace tavik
