// The sidebar's selection, badges and renames, and the article list and view.
#include "app/articles/ArticleActionStates.h"
#include "app/articles/ArticleListCommands.h"
#include "app/articles/ArticleMenuItems.h"
#include "app/articles/PreviewLinks.h"
#include "app/balloons/BalloonWindows.h"
#include "app/core/SidebarEditRules.h"
#include "app/desktop/KeyboardGlue.h"
#include "app/tabs/TabsAndDownloads.h"
#include "app/window/MainWindowController.h"
#include "app/windowsharing/WindowSharing.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "reading/ArticleImageCache.h"
#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleRenderer.h"
#include "reading/ArticleStateActions.h"
#include "reading/DesignLookup.h"
#include "reading/EnclosureDownloads.h"
#include "reading/ListPresentation.h"
#include "reading/ui/ArticlesTableView.h"
#include "reading/ui/EnclosureMenu.h"
#include "reading/ui/GradientView.h"
#include "reading/ui/LikersView.h"
#include "reading/ui/PlainText.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/WebTabs.h"
#include "sync/FolderRenameAtService.h"
#include "sync/FolderTagEntries.h"
#include "sync/PeriodicRefresh.h"
#include "sync/Sidebar.h"
#include "sync/SubscriptionListApply.h"
#include "sync/SyncEngine.h"
#include "sync/SyncState.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QTabWidget>

namespace tavik {

// --- Sidebar -----------------------------------------------------------------------------

void MainWindowController::reloadSidebar()
{
    MainThread::runSync([this] { reloadSidebarAction(); });
}

void MainWindowController::reloadSidebarAction()
{
    SyncState &state = m_engine->state();
    if (state.isReloadingSidebar.load() || state.isUpdatingSubscriptions.load()
        || m_sidebar->getIsEditing() == 1)
        return;
    state.isReloadingSidebar = true;
    m_sidebar->reloadData();
    state.isReloadingSidebar = false;
}

void MainWindowController::setSidebarNodeBadge(const QVariantList &keyAndCount)
{
    m_engine->setSidebarNodeBadge(keyAndCount);
}

void MainWindowController::unsetSidebarNodeBadge(const QString &key)
{
    m_engine->unsetSidebarNodeBadge(key);
}

void MainWindowController::buttonDefaultHandler(const SidebarNodePtr &) { }

void MainWindowController::sidebarSelectionDidChange(const SidebarNodePtr &node)
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("sidebarSelectionChanges"),
                                                         QVariant::fromValue(node));
    runNodeAction(node);
}

void MainWindowController::runNodeAction(const SidebarNodePtr &node)
{
    const SidebarAction action = node->hasAction() ? node->action() : m_sidebar->defaultAction();
    if (!action)
        return;
    setCurrentFeed(node->nodeKey());
    // The worker holds the node until the action has run.
    m_threads.startWorker(QStringLiteral("sidebarAction"), [action, node] { action(node); });
}

void MainWindowController::buttonPres(const SidebarNodePtr &)
{
    m_listController->buttonPres();
}

void MainWindowController::searchListOpen(const SidebarNodePtr &)
{
    m_listController->searchListOpen();
}

void MainWindowController::setFocusOnArticlesTable()
{
    // Asked again while the list has the keys: the article's site opens.
    if (m_table->hasFocus() && m_articleMenuItems) {
        m_articleMenuItems->menuOpenWebsiteAction(0);
        return;
    }
    m_table->setFocus();
    if (m_listModel->selectedRow() < 0 && m_listModel->count() > 0)
        m_listModel->setSelectionIndexes({ 0 });
}

bool MainWindowController::handleKeyDown(QKeyEvent *event)
{
    return m_keyboard && m_keyboard->handleKeyDown(*event);
}

void MainWindowController::sidebarEditEnded(const SidebarNodePtr &node, const QString &text)
{
    m_sidebar->setIsEditing(0);
    if (node->parentKey() == QLatin1String("2"))
        renameFeedRow(node, text);
    else if (node->parentKey() == QLatin1String("3"))
        renameFolderRow(node, text);
}

void MainWindowController::renameFeedRow(const SidebarNodePtr &node, const QString &text)
{
    const QString key = node->nodeKey();
    QPointer<Sidebar> sidebar = m_sidebar.get();
    SyncState *state = &m_engine->state();
    // The service is asked off the main thread; the row and the list follow
    // its YES together, so that no menu built in between shows a mix.
    m_threads.startWorker(QStringLiteral("renameFeed"), [this, sidebar, state, node, key, text] {
        if (!setNameForFeed(text, key))
            return;
        MainThread::runSync([sidebar, state, node, key, text] {
            state->editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
                for (SubscriptionObjectPtr &subscription : list) {
                    if (subscription->idname() != key)
                        continue;
                    auto renamed = std::make_shared<SubscriptionObject>(*subscription);
                    renamed->setTitle(text);
                    subscription = renamed;
                }
            });
            node->setCaption(text);
            if (sidebar)
                sidebar->reloadItemWithKey(key);
        });
    });
}

void MainWindowController::renameFolderRow(const SidebarNodePtr &node, const QString &text)
{
    const QString key = node->nodeKey();
    if (!SidebarEditRules::folderRenameNeeded(key, text))
        return;
    const QString newKey = SidebarEditRules::renamedFolderKey(key, text);
    QPointer<Sidebar> sidebar = m_sidebar.get();
    SyncState *state = &m_engine->state();
    const QString oldName = node->caption();
    QPointer<MainWindowController> self(this);
    m_threads.startWorker(
        QStringLiteral("renameFolder"),
        [this, self, sidebar, state, node, key, newKey, oldName, text] {
            const FolderRenameAtService::Outcome outcome = renameFolder(key, text);
            const auto tell = [self, outcome, oldName, text] {
                if (self)
                    self->tellFolderRenameOutcome(outcome, oldName, text);
            };
            // The row keeps its name: that is what the service has.
            if (!FolderRenameAtService::movedToNewName(outcome)) {
                MainThread::post(tell);
                return;
            }
            // The store first, off the main thread: once the row and the
            // lists name the new label, its list must find the rows.
            FolderTagEntries::folderRenamedAtGoogle(key, newKey);
            // The kept lists the sidebar is built from at the next
            // start, as the service has them now: a restart before
            // the next refresh shows the folder under its new name
            // and count, not the old one. The subscription list is
            // kept as any other is, by applying it.
            SubscriptionListApply &listApply = m_engine->subscriptionListApply();
            listApply.apply(listApply.askService(), QStringLiteral("100"));
            TagList(m_connector.get()).getTagList();
            const std::optional<qint64> counted
                = renamedLabelCount(UnreadCounts(m_connector.get()).getUnreadCounts(), key, newKey);
            MainThread::runSync([sidebar, state, node, key, newKey, text, counted] {
                qint64 unread = state->renameLabel(key, newKey);
                // A tag of that name brings its tagged items into the
                // folder: only the service knows how many are unread.
                if (counted)
                    unread = *counted;
                if (state->currentFeed() == key)
                    state->setCurrentFeed(newKey);
                if (sidebar)
                    refileRenamedFolder(*sidebar, node, newKey, text, unread);
            });
            MainThread::post(tell);
        });
}

std::optional<qint64> MainWindowController::renamedLabelCount(const QString &reply,
                                                              const QString &oldKey,
                                                              const QString &newKey)
{
    // Counts that still name the old label are older than the rename (the
    // last good reply, kept when the request failed).
    if (!PeriodicRefresh::isValidUnreadReply(reply))
        return std::nullopt;
    const QMap<QString, QString> counts = UnreadParser().parseXML(reply);
    if (counts.contains(oldKey))
        return std::nullopt;
    return counts.value(newKey).toLongLong();
}

void MainWindowController::tellFolderRenameOutcome(FolderRenameAtService::Outcome outcome,
                                                   const QString &oldName, const QString &newName)
{
    const std::optional<SidebarEditRules::RenameNotice> notice
        = SidebarEditRules::folderRenameNotice(outcome);
    if (!notice)
        return;
    const QString title = QApplication::translate("MainWindow", notice->title);
    // A window-modal box need not show its window title: the title is its
    // text, the reason goes below.
    auto *alert = new QMessageBox(notice->warning ? QMessageBox::Warning : QMessageBox::Information,
                                  title, title, QMessageBox::Ok, m_w.theWindow);
    alert->setObjectName(QStringLiteral("folderRenameAlert"));
    alert->setInformativeText(
        QApplication::translate("MainWindow", notice->text).arg(oldName, newName));
    // Folder names are the user's own text: never read as markup.
    PlainText::apply(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void MainWindowController::refileRenamedFolder(Sidebar &sidebar, const SidebarNodePtr &node,
                                               const QString &newKey, const QString &text,
                                               qint64 unread)
{
    const QString oldKey = node->nodeKey();
    const SidebarNodePtr existing = sidebar.nodeForKey(newKey);
    if (existing && existing != node && existing->nodeType() == SidebarNode::Folder) {
        // The service merged the two labels: one row, under the key the
        // service kept.
        sidebar.mergeNode(oldKey, newKey);
    } else {
        // A tag of that name is a folder now; its row goes, the folder's takes the key.
        if (existing && existing != node)
            sidebar.removeItemFromEveryParent(newKey);
        node->setCaption(text);
        sidebar.moveNode(oldKey, newKey);
    }
    if (unread > 0)
        sidebar.setBadgeFromMain(newKey, unread);
    else
        sidebar.unsetBadgeFromMain(newKey);
    sidebar.reloadData();
}

bool MainWindowController::setNameForFeed(const QString &name, const QString &feed)
{
    return m_connector->setName(name, feed);
}

FolderRenameAtService::Outcome MainWindowController::renameFolder(const QString &folderKey,
                                                                  const QString &name)
{
    return FolderRenameAtService::renameFolder(*m_connector, m_engine->subscriptionListApply(),
                                               folderKey, name);
}

// --- ArticleListShellPort -------------------------------------------------------------------

QString MainWindowController::currentFeed() const
{
    return m_engine->state().currentFeed();
}

void MainWindowController::setCurrentFeed(const QString &streamId)
{
    m_engine->state().setCurrentFeed(streamId);
    m_engine->state().hasNoMoreItems = false;
}

QString MainWindowController::selectedNodeKey() const
{
    const SidebarNodePtr node = m_sidebar->selectedNode();
    return node ? node->nodeKey() : QString();
}

void MainWindowController::selectArticlesTab()
{
    m_w.tabview->setCurrentIndex(0);
}

void MainWindowController::scrollRowToVisible(qsizetype row)
{
    m_table->scrollTo(m_table->model()->index(int(row), 0));
}

void MainWindowController::deselectAllSidebarRows()
{
    m_sidebar->deselectAll();
}

bool MainWindowController::canSelectSidebarItem(const QString &key)
{
    return m_sidebar->canSelectItem(key);
}

void MainWindowController::selectSidebarItem(const QString &key)
{
    m_sidebar->selectItem(key);
}

// --- The list's commands -------------------------------------------------------------------

void MainWindowController::makeListCommands()
{
    ArticleListCommands::Parts parts;
    parts.list = m_listModel.get();
    parts.controller = m_listController.get();
    parts.actions = m_stateActions.get();
    parts.table = m_table;
    parts.sidebar = m_sidebar.get();
    parts.connector = m_connector;
    parts.likersParent = m_w.gradientBar;
    parts.previewState = [this] { return previewReadingState(); };
    parts.scrollPreviewPageDown = [this] { m_preview->scrollPreviewPageDown(); };
    parts.scrollRowToVisible = [this](qsizetype row) { scrollRowToVisible(row); };
    parts.openUrlInTab = [this](const QUrl &url) { openUrlInTab(url); };
    m_listCommands = new ArticleListCommands(std::move(parts), this);
    // The likers follow the author's name in the bar above the article.
    if (auto *bar = qobject_cast<QBoxLayout *>(m_w.gradientBar->layout()))
        bar->insertWidget(1, m_listCommands->likersView());
}

void MainWindowController::applyColumns()
{
    // Shared and liked have no column of their own any more.
    m_table->setColumnHiddenByIdentifier(QStringLiteral("articletabshared"), true);
    m_table->setColumnHiddenByIdentifier(QStringLiteral("articletablike"), true);
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const auto changes = ListPresentation::columnChanges(defaults);
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (change.value() != ListPresentation::ColumnChange::Untouched)
            m_table->setColumnHiddenByIdentifier(
                change.key(), change.value() == ListPresentation::ColumnChange::Hide);
    }
    // In three columns author and feed are the title's second line, not
    // columns of their own; two columns give them back as the defaults say.
    if (defaults.boolForKey(QStringLiteral("verticaldesign"))) {
        m_table->setColumnHiddenByIdentifier(QStringLiteral("articletabauthor"), true);
        m_table->setColumnHiddenByIdentifier(QStringLiteral("articletabsubs"), true);
    }
}

KeyMap::Context MainWindowController::previewReadingState() const
{
    KeyMap::Context context = previewScrollState(*m_preview);
    context.previewHasDocument
        = context.previewHasDocument && !m_preview->previewContent().isEmpty();
    return context;
}

void MainWindowController::connectArticleMenuItems(ArticleStateMenus &menus)
{
    ArticleMenuItems::Hooks hooks;
    hooks.selectedArticle = [this] {
        const QList<ArticlePtr> selected = m_listModel->selectedObjects();
        return selected.isEmpty() ? ArticlePtr() : selected.first();
    };
    hooks.articlesTabSelected = [this] { return m_w.tabview->currentIndex() == 0; };
    hooks.sidebarHasFocus = [this] { return m_sidebarView && m_sidebarView->hasFocus(); };
    hooks.loadEnclosure = [this](const ArticlePtr &article, int tag) {
        m_tabsAndDownloads->enclosures().loadEnclosure(article, tag);
    };
    hooks.openUrlInTab = [this](const QUrl &url, const ArticlePtr &article) {
        m_tabsAndDownloads->webTabs().openUrlInTab(url, article);
    };
    hooks.openUrlInNewTab = [this](const QUrl &url, const ArticlePtr &article) {
        m_tabsAndDownloads->webTabs().openUrlInNewTab(url, article);
    };
    hooks.tabAlreadyWithURL
        = [this](const QUrl &url) { return m_tabsAndDownloads->webTabs().tabAlreadyWithURL(url); };
    hooks.openURLInDefaultBrowser = [this](const QUrl &url) { openURLInDefaultBrowser(url); };
    hooks.markItemAsClicked = [this](const ArticlePtr &article) { markItemAsClicked(article); };
    hooks.jumpToNextArticle = [this] { m_listCommands->jumpToNextArticle(); };
    hooks.jumpToNextUnreadArticle = [this] { m_listCommands->jumpToNextUnreadArticle(); };
    m_articleMenuItems = new ArticleMenuItems(menus, std::move(hooks), this);
}

void MainWindowController::hideLikers()
{
    if (m_listCommands)
        m_listCommands->hideLikers();
}

// --- The article view -------------------------------------------------------------------------

void MainWindowController::tableViewSelectionDidChange()
{
    // The balloons spoke of the article before; the likers go with them
    // (the list's commands then ask for the new article's).
    if (m_balloons) {
        m_balloons->closecomwindow();
        m_balloons->closeannwindow();
    }
    const QList<ArticlePtr> selected = m_listModel->selectedObjects();
    SyncState &state = m_engine->state();
    ArticleActionRules::Facts facts
        = ArticleActionStates::factsFor(selected.value(0), selectedNodeKey());
    if (m_sharing)
        m_sharing->describeTab(facts);
    if (selected.isEmpty()) {
        m_w.articleauthorlabel->clear();
        m_w.articledatelabel->clear();
        state.commentsImgVisible = false;
        state.annotationsImgVisible = false;
        ArticleActionStates::apply(m_w.theWindow, facts);
        return;
    }
    const ArticlePtr article = selected.first();
    m_w.articleauthorlabel->setText(ArticleRenderer::authorLabel(*article));
    m_w.articledatelabel->setText(
        QLocale().toString(article->published().toLocalTime(), QLocale::LongFormat));
    loadPreviewPage(article);
    state.commentsImgVisible = facts.hasComments;
    state.annotationsImgVisible = facts.hasAnnotations;
    if (article->unread()) {
        ArticleStateActions::setArtRead(article);
        ArticleStateActions *actions = m_stateActions.get();
        m_threads.startWorker(QStringLiteral("markItemAsRead"),
                              [actions, article] { actions->markItemAsRead(article); });
    }
    facts.unreadNow = article->unread();
    ArticleActionStates::apply(m_w.theWindow, facts);
}

void MainWindowController::loadPreviewPage(const ArticlePtr &article)
{
    const DesignLookup::Design design = DesignLookup::findFromDefaults();
    m_preview->setDesignDirectory(design.directory);
    ArticleImageCache *cache = m_imageCache.get();
    ArticleRenderer::ImageCache imageCache {
        [cache](const QString &url) { return cache->hasCachedImgForURL(url); },
        [cache](const QString &url) { return cache->getCachedImgForURL(url); },
        [cache](const QString &url) { cache->cacheImgForURL(url); },
    };
    const ArticleRenderer::Page page
        = ArticleRenderer::render(*article, DesignLookup::readTemplate(design.templatePath),
                                  ArticleRenderer::Settings::fromDefaults(), imageCache);
    // A page built without the cache leaves the last map, as it leaves
    // the images it names.
    if (page.imagesScanned && m_previewLinks)
        m_previewLinks->setLocallyCachedImages(page.locallyCachedImages);
    m_preview->loadPreviewPage(page.html, QUrl(page.baseUrl));
}

void MainWindowController::clearWebpage()
{
    m_preview->clearWebpage();
}

void MainWindowController::showMenuForEnclosures()
{
    const QList<ArticlePtr> selected = m_listModel->selectedObjects();
    if (selected.isEmpty())
        return;
    const ArticlePtr article = selected.first();
    EnclosureDownloads *downloads = &m_tabsAndDownloads->enclosures();
    EnclosureMenu::showMenuForEnclosures(article, m_preview, [downloads, article](int tag) {
        downloads->loadEnclosure(article, tag);
    });
}

void MainWindowController::articlesTableDoubleAction()
{
    const QList<ArticlePtr> selected = m_listModel->selectedObjects();
    if (selected.isEmpty())
        return;
    // The tab keeps the article for the commands in front of it; the
    // service hears of the click only when the link opened here.
    const ArticlePtr article = selected.first();
    if (m_tabsAndDownloads->webTabs().openUrlInTab(QUrl(article->linkurl()), article))
        markItemAsClicked(article);
}

void MainWindowController::markItemAsClicked(const ArticlePtr &article)
{
    // The worker uses the window's state actions: it is one of the window's
    // threads, stopped before they go.
    ArticleStateActions *actions = m_stateActions.get();
    m_threads.startWorker(QStringLiteral("markItemAsClicked"),
                          [actions, article] { actions->markItemAsClicked(article); });
}

void MainWindowController::openUrlInTab(const QUrl &url)
{
    m_tabsAndDownloads->webTabs().openUrlInTab(url);
}

void MainWindowController::openURLInDefaultBrowser(const QUrl &url)
{
    m_tabsAndDownloads->webTabs().openURLInDefaultBrowser(url);
}

} // namespace tavik
