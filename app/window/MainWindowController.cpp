/*
 * Builds the main window, wires the engine, the article list, the tabs and the panels together,
 * and takes them down in a fixed order. The constructor fills in default options and runs
 * awakeFromNib. That sets up logging, folders and defaults, creates the connector and the list
 * views, and ends in makeWindow, which builds the sidebar and window glue, restores the tabs and
 * starts the first load. The controller acts as delegate for the engine and the list, so many
 * methods here forward to the engine or its state. Observers added to the notification center are
 * kept in m_observers and removed first on destruction.
 */
#include "app/window/MainWindowController.h"

#include "app/articles/ArticleListAdapter.h"
#include "app/articles/ArticleListCommands.h"
#include "app/articles/ArticleMenuItems.h"
#include "app/articles/ArticleSheetItems.h"
#include "app/articles/ArticleSheets.h"
#include "app/articles/ArticleStateMenus.h"
#include "app/articles/ArticleUndoCommand.h"
#include "app/articles/ListMenus.h"
#include "app/articles/MarkAllReadCommand.h"
#include "app/articles/NotesSheet.h"
#include "app/articles/ShareWithNoteSheet.h"
#include "app/balloons/BalloonWindows.h"
#include "app/balloons/StatusHud.h"
#include "app/core/CacheMaintenance.h"
#include "app/core/CrashReportLog.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/KeyboardGlue.h"
#include "app/desktop/TrackpadGestures.h"
#include "app/sidebar/SidebarBadgeCell.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/tabs/DefaultBrowser.h"
#include "app/tabs/TabCommands.h"
#include "app/tabs/TabsAndDownloads.h"
#include "app/core/RegisteredDefaults.h"
#include "app/core/WindowLayoutRules.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/KeyboardGlue.h"
#include "app/preferences/DefaultsFont.h"
#include "app/sidebar/SidebarBadgeCell.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SubscriptionManager.h"
#include "app/tabs/DefaultBrowser.h"
#include "app/tabs/SavedTabs.h"
#include "app/tabs/TabCommands.h"
#include "app/tabs/TabsAndDownloads.h"
#include "app/window/AuthSheetAdapter.h"
#include "app/window/CachingPanel.h"
#include "app/window/WindowLogLevel.h"
#include "app/windowsharing/SharingPhotoLookup.h"
#include "app/windowsharing/WindowSharing.h"
#include "data/archives/PersistentReplyArchive.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderLogLevel.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleImageCache.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleListServices.h"
#include "reading/ArticleStateActions.h"
#include "reading/DesignLookup.h"
#include "reading/ListPresentation.h"
#include "reading/MarkAllAsRead.h"
#include "reading/ui/ArticleTableModel.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/GradientView.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/ReadingImages.h"
#include "support/logging/DDASLLogger.h"
#include "support/logging/DDFileLogger.h"
#include "support/logging/DDLog.h"
#include "support/logging/DDLogFileManagerDefault.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/LogStartup.h"
#include "support/network/IXSCNotificationManager.h"
#include "sync/Sidebar.h"
#include "sync/SyncEngine.h"
#include "sync/imagecodec/QImageCodec.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebViewController.h"
#include "reading/ui/tabs/WebTabs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QUndoStack>
#include <QWindow>

// A static library's resources are registered only when something asks.
static void initSidebarIcons()
{
    Q_INIT_RESOURCE(icons);
}

namespace tavik {

namespace {

// 7, or 15 with Alt held at launch; read by every log call of the window.
std::atomic<int> &ddLogLevel = WindowLogLevel::level();

constexpr int QuitStopTimeoutMs = 5000;

// The height of a line of the list as it is drawn. A title in a script the
// list font lacks (Chinese, Japanese, Korean) is drawn in a fallback font,
// often taller than the list font; measured with the list font alone, such
// a row would cut its second line. The rows share one height, so it is
// taken from the tallest of the fonts a line may be drawn in.
qreal drawnLineHeight(const QFont &font)
{
    // The probe mixes several scripts so that the layout falls back to other fonts; the line
    // height it reports is that of the tallest font used.
    static const QString probe = QStringLiteral("\u00c1g \u6f22\u5b57 \u3042\u30a2 \ud55c");
    QTextLayout layout(probe, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    // An invalid line contributes 0, leaving the list font's own line spacing.
    return std::max(QFontMetricsF(font).lineSpacing(), line.isValid() ? line.height() : 0.0);
}

MainWindowController::Options withDefaults(MainWindowController::Options options)
{
    // Each hook the caller left empty gets the real behaviour: the live modifier query,
    // QCoreApplication::quit, and a detached process start with no arguments.
    if (!options.launchModifiers)
        options.launchModifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    if (!options.quit)
        options.quit = [] { QCoreApplication::quit(); };
    if (!options.launchDetached)
        options.launchDetached
            = [](const QString &program) { return QProcess::startDetached(program, {}); };
    return options;
}

} // namespace

MainWindowController::MainWindowController()
    : MainWindowController(Options {})
{ }

MainWindowController::MainWindowController(Options options)
    : m_options(withDefaults(std::move(options)))
{
    initSidebarIcons();
    // Everything is built inside the constructor; when it returns, the window is shown and the
    // first load has begun.
    awakeFromNib();
}

MainWindowController::~MainWindowController()
{
    // The observers are removed before any member is torn down.
    for (NotificationCenter::ObserverToken token : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(token);
    // The controller's own threads are stopped and waited for before the list and the engine go.
    m_threads.stopAndWait();
    // The events served while the engine shuts down below may ask the list
    // for a page; a worker started then would outlive the engine it reports
    // to.
    if (m_listController)
        m_listController->stopWorkers();
    // Queued changes finish while the window still stands; a selection
    // replayed from the event loop meanwhile (the engine's teardown serves
    // it while it waits for its workers) must not reach a gone engine.
    m_stateActions.reset();
    if (m_sidebar) {
        // The sidebar's connections are cut and its signals blocked, so it cannot call into the
        // controller while the engine is reset.
        m_sidebar->disconnect();
        m_sidebar->blockSignals(true);
    }
    // The engine goes before the tabs and the window. The window is deleted last, and its child
    // widgets and the undo stack go with it.
    m_engine.reset();
    m_tabCommands.reset();
    m_tabsAndDownloads.reset();
    delete m_w.theWindow;
}

void MainWindowController::registerSchemes()
{
    PreviewWebview::registerUrlScheme();
}

// --- Start-up -------------------------------------------------------------------------

void MainWindowController::configureLogging()
{
    // Where the platform cannot tell (Wayland before a window has focus) no
    // modifier reads as held.
    if (m_options.launchModifiers() & Qt::AltModifier) {
        // The switch to verbose is written straight to the system logger.
        DDASLLogger::sharedInstance()->logMessage(
            DDLogMessage(QStringLiteral("DDsetLogLevel verbose"), LOG_LEVEL_INFO, LOG_FLAG_INFO, 0,
                         __FILE__, __func__, __LINE__));
        m_verbose = true;
        ddLogLevel = LOG_LEVEL_VERBOSE;
    } else {
        ddLogLevel = LOG_LEVEL_INFO;
    }
    // The reader client's log level copies the window's level, whichever branch set it.
    ReaderLogLevel::level() = ddLogLevel.load();
    // The file logger is optional; without it, crashReportApplicationLog reads no files.
    if (m_options.installFileLogger)
        m_fileLogger = LogStartup::installFileLogger();
}

QString MainWindowController::crashReportApplicationLog() const
{
    QStringList texts;
    if (m_fileLogger) {
        // Files that fail to open are skipped. The texts follow the log manager's sorted order and
        // are passed on even when the list is empty.
        for (const QString &path : m_fileLogger->logFileManager()->sortedLogFilePaths()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(file.readAll()));
        }
    }
    return CrashReportLog::crashReportApplicationLog(texts);
}

void MainWindowController::createFolders()
{
    const QString support = Paths::applicationSupport();
    // The support folder is made owner-only before its articles subfolder.
    Paths::makeOwnerOnlyPath(support);
    Paths::makeOwnerOnlyPath(support + QStringLiteral("/articles"));
}

void MainWindowController::awakeFromNib()
{
    configureLogging();
    createFolders();
    // The registered defaults come before any widget below reads a setting.
    RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());

    m_w = MainWindowWidgets::build();
    // The undo stack belongs to the window and keeps at most 10 steps; pushing an eleventh drops
    // the oldest.
    m_undo = new QUndoStack(m_w.theWindow);
    m_undo->setUndoLimit(10);

    m_observers.append(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("isUpdatingDB"), {}, [this](const Notification &) {
            // The database posts this while other threads may wait for it.
            QPointer<QObject> self(this);
            MainThread::post([self, this] {
                if (self)
                    showUpdatingDB();
            });
        }));
    m_systemConfigNotificationManager = std::make_unique<IXSCNotificationManager>();
    // Only the global IPv4 key is observed.
    m_systemConfigNotificationManager->setObservedKeys({ IXSCNotificationManager::GlobalIPv4Key },
                                                       {});

    m_connector = std::make_shared<GoogleConnector>();
    m_connector->setListReplyArchive(std::make_shared<PersistentReplyArchive>());
    // The connector takes the level configureLogging set, so this must follow it.
    m_connector->setLogLevel(quint32(ddLogLevel.load()));
    installClientPorts();

    m_imageCodec = std::make_unique<QImageCodec>();
    m_imageCache = std::make_shared<ArticleImageCache>();
    // The article views need the connector and the image cache made above; makeWindow then needs
    // those views and the engine.
    buildArticleViews();
    makeWindow();
}

void MainWindowController::buildArticleViews()
{
    m_listModel = std::make_unique<ArticleListModel>();
    // The statements read the pages in the stored order; the loaded rows are
    // arranged the same way, or a page would be re-sorted under its reader.
    m_listModel->setSortDescriptor(
        ListPresentation::restoredSort(UserDefaults::standardUserDefaults()));
    m_sidebar = std::make_unique<Sidebar>();
    // The engine is made below; the list's older-items fetch reaches it late.
    auto services = std::make_shared<GoogleConnectorListServices>(
        m_connector,
        [this](const QString &since, const QString &streams, const QString &number,
               bool updateTimestamp, int initial) {
            return m_engine->loadAllIDsFromGoogleSince(since, streams, number, updateTimestamp,
                                                       initial);
        },
        [this](int initial) { m_engine->loadArticlesForNonFetchedIDs({}, initial); });
    // The controller serves as the list controller's delegate, and the services reach the engine
    // through the lambdas above.
    m_listController = std::make_unique<ArticleListController>(*m_listModel, *this, services);
    m_listPort = std::make_unique<ArticleListAdapter>(
        *m_listModel, *m_listController, [this](qsizetype row) { scrollRowToVisible(row); });
    m_stateActions = std::make_unique<ArticleStateActions>(m_connector);

    // The engine needs the list adapter made just above, so it must come after m_listPort. This
    // controller is passed in two roles.
    m_engine = std::make_unique<SyncEngine>(*m_connector, *this, *m_listPort, *this,
                                            Clock::system(), m_imageCodec.get());
    m_engine->setSidebar(m_sidebar.get());
    m_engine->setImageCache(m_imageCache.get());
    m_engine->setPoster(QVariant::fromValue(static_cast<QObject *>(this)));
    // The no-op deleter leaves the queue owned by the engine, so the cache must not use it after
    // the engine is reset.
    m_imageCache->setQueue(
        std::shared_ptr<OperationQueue>(&m_engine->imgqueue(), [](OperationQueue *) {}));

    m_tableModel = new ArticleTableModel(*m_listModel, m_listController.get(), this);
    m_table = new ArticlesTableView;
    m_table->setObjectName(QStringLiteral("articlesTable"));
    m_table->setArticleModel(m_tableModel);
    // Room for a short date with its time.
    m_table->horizontalHeader()->resizeSection(ArticleTableModel::Date, 180);
    connect(m_listModel.get(), &ArticleListModel::selectionChanged, this,
            &MainWindowController::tableViewSelectionDidChange);
    connect(m_table, &ArticlesTableView::articleDoubleClicked, this,
            &MainWindowController::articlesTableDoubleAction);
    m_preview = new PreviewWebview;
    m_preview->setObjectName(QStringLiteral("webview"));
    m_preview->setOpenUrlHandler([this](const QUrl &url) { openUrlInTab(url); });
    m_preview->setShowEnclosuresHandler([this] { showMenuForEnclosures(); });
    m_w.placeArticleViews(m_table, m_preview);
    connectArticleStates();
    connectListMenus();
    makeListCommands();
    // The tabs take the article split view as their Articles tab. Notices go to growlNotify
    // without article data, and an empty openUrl leaves the tabs' own opener.
    m_tabsAndDownloads = std::make_unique<TabsAndDownloads>(
        m_w.theWindow, m_w.tabview, m_w.artSplitView,
        TabsAndDownloads::Hooks {
            [this](const QString &title, const QString &description, const QString &name) {
                growlNotify({}, title, description, name, 0);
            },
            m_options.openUrl });
    m_tabsAndDownloads->setPhotoLookup(std::make_shared<SharingPhotoLookup>());
    // The caching panel is parented to the window and placed beside it whenever it is shown.
    m_cachingPanel = new CachingPanel(m_w.theWindow);
}

void MainWindowController::buildSidebar()
{
    m_sidebarView = new SidebarView(*m_sidebar, *this);
    // The sidebar's drops go to the list commands, made in buildArticleViews, so this must run
    // after that.
    m_listCommands->acceptDropsOn(m_sidebarView->dragDrop());
    installShellCommands();
    m_sidebar->setReloadAction([this] { reloadSidebarAction(); });
    m_sidebar->setDefaultAction([this](const SidebarNodePtr &node) { buttonDefaultHandler(node); },
                                this);
    QHash<QString, SidebarAction> actions;
    actions.insert(QStringLiteral("buttonPres:"),
                   [this](const SidebarNodePtr &node) { buttonPres(node); });
    actions.insert(QStringLiteral("searchListOpen:"),
                   [this](const SidebarNodePtr &node) { searchListOpen(node); });
    // The rows name their action by these keys, and the engine calls the matching handler for a
    // row.
    m_engine->setRowActions(actions, this);
}

void MainWindowController::makeWindow()
{
    if (m_verbose)
        DDLogVerbose(QStringLiteral("make window"));
    buildSidebar();
    makeDesktopShell();
    makeKeyboardGlue();
    makeTrackpadGestures();
    makeBalloons();
    connectCommands();
    checkForLayout();
    // The steps before show() build and lay out the window; the steps after it fill it and start
    // loading.
    m_w.theWindow->show();
    m_w.theWindow->raise();
    setSearchfieldText();
    // The spinner count is reset before the observers that change it are registered.
    m_networkConnections = 0;
    registerObservers();
    m_preview->replayTextSizeFactor();
    m_sharing = WindowSharing::forWindow(*this);
    connectTabsAndLinks();
    connectArticleToolbar();
    // Saved tabs open after connectTabsAndLinks, through the same openUrlInTab path as links from
    // the preview.
    SavedTabs::openSavedTabs(UserDefaults::standardUserDefaults(),
                             [this](const QUrl &url) { openUrlInTab(url); });

    addSections();
    m_engine->registerObservers();
    // With a non-empty "googleIDHash" the outline is populated at once; otherwise the
    // first-authorisation path runs instead.
    if (!UserDefaults::standardUserDefaults()
             .stringForKey(QStringLiteral("googleIDHash"))
             .isEmpty())
        populateOutlineContents();
    else
        firstAuthForPopulateOutlineContents();
    applySidebarWidth();
    // The options can leave the timer threads unstarted.
    if (m_options.startTimerThreads)
        m_engine->startTimerThreads();
}

void MainWindowController::addSections()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const struct
    {
        const char *defaultKey;
        const char *key;
        const char *caption;
    } sections[] = {
        { "sidebaritems1", "1", QT_TRANSLATE_NOOP("Sidebar", "YOUR STUFF") },
        { "sidebaritems2", "2", QT_TRANSLATE_NOOP("Sidebar", "FEEDS") },
        { "sidebaritems3", "3", QT_TRANSLATE_NOOP("Sidebar", "FOLDERS") },
        { "sidebaritems4", "4", QT_TRANSLATE_NOOP("Sidebar", "TAGS") },
    };
    for (const auto &section : sections) {
        // Only sections switched on in the defaults are added, in the order 1 to 4. Their captions
        // are marked for translation above and translated here at run time.
        if (defaults.boolForKey(QString::fromLatin1(section.defaultKey)))
            m_sidebar->addSection(QString::fromLatin1(section.key),
                                  QApplication::translate("Sidebar", section.caption));
    }
    // The sidebar reloads once, after all the sections are in.
    m_sidebar->reloadSidebar();
}

void MainWindowController::registerObservers()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Start and stop notifications raise and lower the spinner count; see showSpinner and
    // hideSpinner.
    m_observers.append(center.addObserver(GoogleConnector::NetworkActivityStartNotification, {},
                                          [this](const Notification &) { showSpinner(); }));
    m_observers.append(center.addObserver(GoogleConnector::NetworkActivityStopNotification, {},
                                          [this](const Notification &) { hideSpinner(); }));
    m_observers.append(center.addObserver(QStringLiteral("wouldyoureloadsidebarplease"), {},
                                          [this](const Notification &) { reloadSidebar(); }));
    m_observers.append(center.addObserver(
        QStringLiteral("preferencesyourstuffitemschanged"), {}, [this](const Notification &) {
            // These handlers go through MainThread::runSync, since they touch widgets or the
            // engine's tree while the notification may come from another thread.
            MainThread::runSync([this] { m_engine->tree().preferencesYourStuffItemsChanged(); });
        }));
    m_observers.append(
        center.addObserver(QStringLiteral("SidebarFontChange"), {}, [this](const Notification &) {
            MainThread::runSync([this] { m_sidebarView->handleFontChange(); });
        }));
    m_observers.append(center.addObserver(
        QStringLiteral("ArticleListFontChange"), {},
        [this](const Notification &) { MainThread::runSync([this] { applyListRowHeight(); }); }));
}

void MainWindowController::connectCommands()
{
    connect(m_w.reloadToolbarButton, &QAction::triggered, this,
            &MainWindowController::reloadButtonPressed);
    connect(m_w.reloadMenuItem, &QAction::triggered, this,
            &MainWindowController::reloadButtonPressed);
    connect(m_w.toggleFullscreen, &QAction::triggered, this,
            &MainWindowController::toggleFullscreen);
    connect(m_w.makeTLarger, &QAction::triggered, this, &MainWindowController::makeTLarger);
    connect(m_w.makeTSmaler, &QAction::triggered, this, &MainWindowController::makeTSmaler);
    connect(m_w.quitItem, &QAction::triggered, this,
            &MainWindowController::applicationShouldTerminate);
    // Return in the search field starts the search with the field's current text.
    connect(m_w.searchField, &QLineEdit::returnPressed, this,
            [this] { m_listController->searchStringChanged(); });
    connect(m_w.updatingclick, &QToolButton::clicked, this,
            [this] { m_engine->progress().showCachingHUD(); });
    connect(m_cachingPanel, &CachingPanel::stopResFeedsClicked, this,
            [this] { m_engine->progress().hudStopResFeeds(); });
    connect(m_cachingPanel, &CachingPanel::stopResImgsClicked, this,
            [this] { m_engine->progress().hudStopResImgs(); });
    // A user close made while the engine still wants the panel is passed back to the engine
    // through showCachingHUD, so its state follows the close.
    connect(m_cachingPanel, &CachingPanel::closedByUser, this, [this] {
        if (m_engine->progress().statusLine().cachingHUDVisible)
            m_engine->progress().showCachingHUD();
    });
}

void MainWindowController::checkForLayout()
{
    applyListRowHeight();
    applyColumns();
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const bool vertical = defaults.boolForKey(QStringLiteral("verticaldesign"));
    // The vertical design puts list and preview side by side in a horizontal splitter; otherwise
    // they stack.
    m_w.artSplitView->setOrientation(vertical ? Qt::Horizontal : Qt::Vertical);
    // The minimums are reset first so that only the current orientation's pane limit applies.
    m_table->setMinimumSize(0, 0);
    if (vertical)
        m_table->setMinimumWidth(WindowLayoutRules::MinimumPaneExtent);
    else
        m_table->setMinimumHeight(WindowLayoutRules::MinimumPaneExtent);
    const double listWidth = defaults.doubleForKey(QStringLiteral("articleslistwidth"));
    const double listHeight = defaults.doubleForKey(QStringLiteral("articleslistheight"));
    const int total = vertical ? m_w.artSplitView->width() : m_w.artSplitView->height();
    // The list's pane is the stored width in the vertical design, or 420 without one; when stacked
    // it is 260. For example, stacked in a 700-high view the sizes are 260 and 440, while in a
    // 400-high view the second pane is raised to 200.
    const int first = vertical ? (listWidth > 0 ? int(listWidth) : 420) : 260;
    // The stored list height is applied only in the vertical design.
    if (vertical && listHeight > 0)
        m_table->resize(m_table->width(), int(listHeight));
    m_w.artSplitView->setSizes({ first, std::max(total - first, 200) });
}

void MainWindowController::applyListRowHeight()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QFont font = DefaultsFont::fontFor(defaults, QStringLiteral("articlelistfont"),
                                             QStringLiteral("articlelistfontsize"));
    m_table->setFont(font);
    const bool vertical = defaults.boolForKey(QStringLiteral("verticaldesign"));
    // The row height comes from the tallest drawn line together with the orientation and the
    // author and subscription columns, and is rounded up to whole pixels below.
    const float height = WindowLayoutRules::articleRowHeight(
        float(drawnLineHeight(font)), vertical,
        defaults.boolForKey(QStringLiteral("artTabColAuthor")),
        defaults.boolForKey(QStringLiteral("artTabColSubscr")));
    // Fixed mode keeps every row at the default size set next.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(int(std::ceil(height)));
    // The table model lays out titles for the same orientation and columns as the row height.
    m_tableModel->setTitleLayout(vertical, defaults.boolForKey(QStringLiteral("artTabColAuthor")),
                                 defaults.boolForKey(QStringLiteral("artTabColSubscr")));
}

void MainWindowController::applySidebarWidth()
{
    const int width = WindowLayoutRules::sidebarWidth(
        UserDefaults::standardUserDefaults().doubleForKey(QStringLiteral("sidebarwidth")));
    // The content pane keeps at least 400 pixels. For example, a 1000-wide window with a 250
    // sidebar gives 250 and 750, and a 600-wide window gives 250 and 400.
    m_w.sidebarsplitview->setSizes({ width, std::max(m_w.theWindow->width() - width, 400) });
}

// --- Commands --------------------------------------------------------------------------

void MainWindowController::reloadButtonPressed()
{
    m_engine->reloadButtonPressed();
}

void MainWindowController::toggleFullscreen()
{
    // showNormal leaves full screen; any other state goes to full screen.
    if (m_w.theWindow->isFullScreen())
        m_w.theWindow->showNormal();
    else
        m_w.theWindow->showFullScreen();
}

// In front of a web tab the text size is the tab's, counted apart from the
// article view's.
void MainWindowController::makeTLarger()
{
    if (TabWebViewController *tab
        = m_tabsAndDownloads->webTabs().controllerAt(m_w.tabview->currentIndex()))
        tab->makeTLarger();
    else
        m_preview->makeTLarger();
}

void MainWindowController::makeTSmaler()
{
    if (TabWebViewController *tab
        = m_tabsAndDownloads->webTabs().controllerAt(m_w.tabview->currentIndex()))
        tab->makeTSmaler();
    else
        m_preview->makeTSmaler();
}

void MainWindowController::saveLayout()
{
    DDLogInfo(QStringLiteral("-- application should terminate --"));
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // A horizontal splitter is the vertical design, as checkForLayout sets it.
    const bool vertical = m_w.artSplitView->orientation() == Qt::Horizontal;
    // The list's size is stored only in the vertical design; the stacked layout starts at 260 each
    // time.
    if (vertical) {
        defaults.setDouble(QStringLiteral("articleslistwidth"), m_table->width());
        defaults.setDouble(QStringLiteral("articleslistheight"), m_table->height());
    }
    defaults.setDouble(QStringLiteral("sidebarwidth"), m_sidebarView->width());
    defaults.setBool(QStringLiteral("verticaldesign"), vertical);
    // With no selection the row is negative, and it is stored as 0.
    defaults.setInteger(QStringLiteral("openedIndex"),
                        std::max<qsizetype>(0, m_sidebar->selectedRow()));
    SavedTabs::saveOpenedTabs(defaults, m_tabsAndDownloads->webTabs());
    // The defaults are written out before quitApplication stops the threads.
    defaults.synchronize();
}

void MainWindowController::applicationShouldTerminate()
{
    // A second quit request during quitting is ignored, so the layout is saved once.
    if (m_quitting)
        return;
    m_quitting = true;
    saveLayout();
    quitApplication();
}

void MainWindowController::quitApplication()
{
    // The main thread is told first, then the registered threads get up to 5 seconds to stop, then
    // logging ends, and only then does the application quit.
    MainThread::beginQuitting();
    ThreadRegistry::instance().stopAll(QuitStopTimeoutMs);
    DDLog::shutdown();
    m_options.quit();
}

// --- Spinner and status line ---------------------------------------------------------------

void MainWindowController::showSpinner()
{
    // Only the change from 0 to 1 posts a show. The posted task checks the count again, so a stop
    // that arrives before it runs leaves the spinner hidden.
    if (m_networkConnections.fetch_add(1) == 0)
        MainThread::post(this, [this] {
            if (m_networkConnections.load() > 0)
                m_w.loadingIndi->show();
        });
}

void MainWindowController::hideSpinner()
{
    int count = m_networkConnections.load();
    // The loop decrements without going below zero, and count ends as the value before the
    // decrement. For example, 1 becomes 0 and posts a hide, while 0 stays 0 and also posts one.
    while (!m_networkConnections.compare_exchange_weak(count, std::max(0, count - 1))) { }
    if (count <= 1)
        MainThread::post(this, [this] {
            if (m_networkConnections.load() < 1)
                m_w.loadingIndi->hide();
        });
}

void MainWindowController::applyStatusLine(const StatusLineState &state)
{
    // The comment and annotation badges share the status line's place: they
    // follow it only when it comes or goes, and the article's selection
    // decides in between.
    if (state.updatingLabelVisible == m_w.updatinglabel->isHidden()) {
        // For example, when the label goes from hidden to shown, updatingLabelVisible is true and
        // isHidden() is true, so the badge states are applied. With no change, the badges are left
        // as they are.
        m_w.commentsImg->setVisible(state.commentsImgVisible);
        m_w.annotationsImg->setVisible(state.annotationsImgVisible);
    }
    m_w.updatinglabel->setText(state.updatingLabel);
    m_w.updatinglabel->setVisible(state.updatingLabelVisible);
    m_w.updatingclick->setVisible(state.updatingLabelVisible);
    m_w.updatingprogress->setVisible(state.spinnerVisible);
    // The spinner's value is its state: 0 turning, 1 at rest.
    m_w.updatingprogress->setRange(0, state.spinnerValue == 0 ? 0 : 1);
    m_w.articledatelabel->setVisible(state.articleDateLabelVisible);
    m_w.reloadToolbarButton->setIcon(ReadingImages::icon(state.reloadToolbarImage));
    m_w.reloadToolbarButton->setProperty("imageName", state.reloadToolbarImage);
    m_w.reloadMenuItem->setEnabled(state.reloadMenuItemEnabled);
    // The caching panel receives the same state on every call.
    m_cachingPanel->apply(state);
}

bool MainWindowController::isWindowShown() const
{
    const QMainWindow *window = m_w.theWindow;
    // Not exposed: on another virtual desktop or wholly covered.
    return window && window->isVisible() && !window->isMinimized() && window->windowHandle()
        && window->windowHandle()->isExposed();
}

void MainWindowController::setCachingState(const QString &text)
{
    m_engine->state().setCachingState(text);
}

bool MainWindowController::isUpdatingUnreadCount() const
{
    return m_engine->state().isUpdatingUnreadCount.load();
}

QSet<QString> MainWindowController::allTags() const
{
    return m_engine->state().allTags();
}

void MainWindowController::setSearchfieldText()
{
    // "searchIn" is stored as "" at every start; the defaults may hand that
    // back as a null string, which is still the all-items scope.
    const QString searchIn
        = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("searchIn"));
    const QString placeholder = ListPresentation::searchFieldPlaceholder(
        searchIn.isNull() ? QStringLiteral("") : searchIn, m_engine->state().allSubscriptions());
    // A null placeholder leaves the field's current one in place.
    if (!placeholder.isNull())
        m_w.searchField->setPlaceholderText(placeholder);
}

QString MainWindowController::searchFieldText() const
{
    return m_w.searchField->text();
}

// The state actions reach the sidebar's badges, the list and the undo stack;
// their menus join the menu bar and the list's context menu.
void MainWindowController::connectArticleStates()
{
    ArticleStateContext context;
    context.sidebar = m_sidebar.get();
    context.list = m_listModel.get();
    context.currentFeed = [this] { return currentFeed(); };
    context.allSubscriptions = [this] { return m_engine->state().allSubscriptions(); };
    context.showUnreadOnIconAndTitle = [this](int count) { showUnreadOnIconAndTitle(count); };
    context.registerUndo
        = [this](const QString &name, std::function<void()> undo, std::function<void()> redo) {
              // Each undoable change is pushed as one command, subject to the stack's limit of 10.
              m_undo->push(new ArticleUndoCommand(name, std::move(undo), std::move(redo)));
          };
    context.reloadSidebarObject = QVariant::fromValue(static_cast<QObject *>(this));
    m_stateActions->setContext(std::move(context));

    // The note sheet is parented to the window, and the hook below captures its pointer.
    auto *noteSheet = new ShareWithNoteSheet(*m_stateActions, m_w.theWindow);
    ArticleStateMenus::Hooks hooks;
    hooks.selectedArticle = [this] { return selectedArticle(); };
    hooks.webTabArticle = [this] { return webTabArticle(); };
    hooks.shareWithNote = [noteSheet](const ArticlePtr &article) {
        noteSheet->articlesTableMenuShareWithNoteAction(article);
    };
    // The menus are parented to the controller; their menus join the menu bar below.
    auto *menus = new ArticleStateMenus(*m_stateActions, m_undo, std::move(hooks), this);
    menus->setMenuOwner(m_w.theWindow);
    connectArticleMenuItems(*menus);
    m_articleStateMenus = menus;
    // The comment and tag sheets are the shell's, made with the sidebar.
    new ArticleSheetItems(
        *menus,
        { [this] { return currentArticle(); },
          [this](const ArticlePtr &article) { m_articleSheets->openCommentSheet(article); },
          [this](const ArticlePtr &article) {
              // The edit-tags hook opens the sheet and returns whatever sheet is open afterwards.
              m_articleSheets->openEditTagsSheet(article);
              return m_articleSheets->openSheet();
          },
          [this] { return m_engine->state().allLabels(); } },
        menus);
    m_w.theWindow->menuBar()->addMenu(menus->editMenu());
    m_w.theWindow->menuBar()->addMenu(menus->articleMenu());

    auto *markAll = new MarkAllReadCommand(
        std::make_shared<MarkAllAsRead>(m_connector, m_sidebar.get(),
                                        QVariant::fromValue(static_cast<QObject *>(this))),
        m_w.theWindow, this);
    m_markAll = markAll;
    menus->articleMenu()->addSeparator();
    QAction *markAllItem = menus->articleMenu()->addAction(
        QApplication::translate("MainWindow", "Mark All as Read"));
    markAllItem->setObjectName(QStringLiteral("menumarkAllReadItem"));
    // Off until a row that can be marked read is selected.
    markAllItem->setEnabled(false);
    connect(markAllItem, &QAction::triggered, this,
            &MainWindowController::markAllReadOfSelectedRow);
    m_menumarkAllReadItem = markAllItem;
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, menus, [this, menus](const QPoint &pos) {
        const QModelIndex index = m_table->indexAt(pos);
        // A click outside any row still opens the menu, with a null article.
        menus->popUpTableMenu(index.isValid() ? m_listModel->arrangedObjectAt(index.row())
                                              : ArticlePtr(),
                              m_table->viewport()->mapToGlobal(pos));
    });
}

ArticlePtr MainWindowController::selectedArticle() const
{
    const QList<ArticlePtr> selected = m_listModel->selectedObjects();
    // Only the first of several selected articles is used; an empty selection gives null.
    return selected.isEmpty() ? nullptr : selected.first();
}

std::optional<ArticlePtr> MainWindowController::webTabArticle() const
{
    // There is no tab article before the tabs exist.
    if (!m_tabsAndDownloads)
        return std::nullopt;
    // A web tab yields its model's article, which may itself be null. The optional is empty when
    // there are no tabs or the current tab has no model.
    if (const FakeModel *model = m_tabsAndDownloads->webTabs().modelAt(m_w.tabview->currentIndex()))
        return model->article;
    return std::nullopt;
}

ArticlePtr MainWindowController::currentArticle() const
{
    // A web tab in front wins even when its article is null, so such a tab does not fall back to
    // the list's selection.
    if (const std::optional<ArticlePtr> tabArticle = webTabArticle())
        return *tabArticle;
    return selectedArticle();
}

// Sort By and Layout join the View menu; the search scope opens from the
// search field's leading icon.
void MainWindowController::connectListMenus()
{
    ListMenus::Hooks hooks;
    hooks.reloadList = [this] {
        // Reloading replays the press on the selected node; with no selected node nothing happens.
        if (const SidebarNodePtr node = m_sidebar->selectedNode())
            buttonPres(node);
    };
    hooks.checkForLayout = [this] { checkForLayout(); };
    hooks.setSearchfieldText = [this] { setSearchfieldText(); };
    hooks.allLabels = [this] { return m_engine->state().allLabels(); };
    hooks.allSubscriptions = [this] { return m_engine->state().allSubscriptions(); };
    // Column changes alter the row height, so both are applied again.
    hooks.applyColumns = [this] {
        applyColumns();
        applyListRowHeight();
    };
    hooks.templateFolders = [] {
        return QStringList { DesignLookup::bundledTemplatesFolder(),
                             DesignLookup::userTemplatesFolder() };
    };
    hooks.designChanged = [this] { tableViewSelectionDidChange(); };
    auto *menus = new ListMenus(*m_listModel, std::move(hooks), this);
    connect(m_table, &ArticlesTableView::sortColumnClicked, menus, &ListMenus::sortMenuClicked);
    QMenu *viewMenu = nullptr;
    // The View menu is found by its translated title. If no menu has that title, the sort, layout,
    // columns and styles menus are not added anywhere.
    for (QAction *action : m_w.theWindow->menuBar()->actions()) {
        if (action->menu() && action->text() == QApplication::translate("MainWindow", "&View"))
            viewMenu = action->menu();
    }
    if (viewMenu) {
        viewMenu->addSeparator();
        viewMenu->addMenu(menus->sortMenu());
        viewMenu->addMenu(menus->layoutMenu());
        viewMenu->addMenu(menus->columnsMenu());
        viewMenu->addMenu(menus->stylesMenu());
    }
    QAction *scope = m_w.searchField->addAction(
        m_w.searchField->style()->standardIcon(QStyle::SP_FileDialogContentsView),
        QLineEdit::LeadingPosition);
    // The scope menu opens just below the search field's left edge.
    connect(scope, &QAction::triggered, menus, [this, menus] {
        menus->searchScopeMenu()->popup(
            m_w.searchField->mapToGlobal(QPoint(0, m_w.searchField->height())));
    });
}

} // namespace tavik
