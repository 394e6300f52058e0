/*
 * Keeps the sidebar's subscription controls (the add and remove buttons, the row context menu and
 * the Subscriptions menu) in step with the selected or right-clicked row, and carries out
 * unsubscribing, folder removal and folder membership changes. Each service call runs as a
 * background flow on the connector, and its result comes back through MainThread::runSync. On the
 * main thread the sidebar store, the cached subscription list in m_state and the folderIDs table
 * are updated, and then a sidebar reload notification is posted. Drops, menu clicks and undo all
 * reach the service through changeMembership, and applyMembership records each accepted change as
 * a MembershipCommand. A right-clicked or dropped row stays the menus' target in
 * m_selectedSidebarnode until the next selection notification clears it.
 */
#include "app/sidebar/SubscriptionManager.h"

#include "app/sidebar/SidebarItemModel.h"
#include "app/sidebar/SidebarView.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "data/records/LabelId.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ui/PlainText.h"
#include "sync/FolderTagEntries.h"
#include "sync/Sidebar.h"
#include "sync/StreamEscaping.h"
#include "sync/SyncEngine.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

namespace tavik {

namespace {

// The name postReloadSidebar posts under; it carries no object.
const QString ReloadSidebar = QStringLiteral("wouldyoureloadsidebarplease");

} // namespace

// One folder change as the undo stack holds it. The change has already run
// when the entry is pushed, so the first redo does nothing; undo and redo run
// the flows again without registering another entry.
class SubscriptionManager::MembershipCommand : public QUndoCommand
{
public:
    // The owner is held through a QPointer, so undoing or redoing after the manager is gone does
    // nothing instead of calling into a deleted object.
    MembershipCommand(SubscriptionManager *owner, bool added, SidebarNodePtr folder,
                      SidebarNodePtr feed)
        : QUndoCommand(added ? tr("Add feed to folder") : tr("Remove feed from folder"))
        , m_owner(owner)
        , m_added(added)
        , m_folder(std::move(folder))
        , m_feed(std::move(feed))
    { }

    // QUndoStack::push calls redo at once, and applyMembership pushes only after the service has
    // accepted the change, so that first call must not run the change again.
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        run(m_added);
    }
    // Undo runs the opposite flow, so undoing an add removes the feed from the folder and undoing
    // a removal adds it back.
    void undo() override { run(!m_added); }

private:
    // Replays pass registerUndo false, so an undo or redo never pushes a second entry onto the
    // stack.
    void run(bool add)
    {
        if (!m_owner || !m_feed)
            return;
        if (add)
            m_owner->dropThread(m_folder, m_feed, false);
        else
            m_owner->dropOutsideThread(m_folder, m_feed, false);
    }

    QPointer<SubscriptionManager> m_owner;
    bool m_added;
    SidebarNodePtr m_folder;
    SidebarNodePtr m_feed;
    // Cleared by the first redo; every later redo replays the change.
    bool m_first = true;
};

// The controls are built before the observer is added, so the first selection notification always
// finds the buttons and menus in place.
SubscriptionManager::SubscriptionManager(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_state(m_parts.engine->state())
{
    buildControls();
    NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("sidebarSelectionChanges"), {}, [this](const Notification &note) {
            const SidebarNodePtr node = note.object.value<SidebarNodePtr>();
            QPointer<SubscriptionManager> self(this);
            // The handling is posted to the main thread behind a QPointer guard, so a manager
            // destroyed before the posted block runs is skipped.
            MainThread::post([self, node] {
                if (!self)
                    return;
                // Cleared first so that a stale article never shows under the new row.
                if (self->m_parts.clearWebpage)
                    self->m_parts.clearWebpage();
                // A right-clicked or dropped row stands for the commands only
                // until the user selects a row: after that the menus act on
                // the row whose marks they show.
                self->m_selectedSidebarnode = nullptr;
                self->sidebarSelectionHasChangedOnMain(node);
            });
        });
}

SubscriptionManager::~SubscriptionManager() = default;

// Creates the button bar, the row context menu and the Subscriptions menu; the rename actions and
// both kinds of membership menu start disabled or hidden until a selection turns them on.
void SubscriptionManager::buildControls()
{
    m_buttonBar = new QWidget;
    auto *layout = new QHBoxLayout(m_buttonBar);
    layout->setContentsMargins(2, 2, 2, 2);
    m_addButton = new QToolButton(m_buttonBar);
    m_addButton->setObjectName(QStringLiteral("addButtonClicked:"));
    m_addButton->setText(QStringLiteral("+"));
    m_removeButton = new QToolButton(m_buttonBar);
    m_removeButton->setObjectName(QStringLiteral("removeButtonClicked:"));
    m_removeButton->setText(QStringLiteral("\u2212"));
    // The remove button stays disabled until a row whose rules allow removal is selected.
    m_removeButton->setEnabled(false);
    layout->addWidget(m_addButton);
    layout->addWidget(m_removeButton);
    layout->addStretch();
    connect(m_addButton, &QToolButton::clicked, this, &SubscriptionManager::addButtonClicked);
    connect(m_removeButton, &QToolButton::clicked, this, &SubscriptionManager::removeButtonClicked);

    // Both membership submenus are added to the context menu, and their QActions are kept so they
    // can be shown or hidden per row.
    m_contextMenu = new QMenu;
    m_subscriptionsMenu = new QMenu(tr("Feeds in folder"));
    m_labelsMenu = new QMenu(tr("Folders"));
    m_manageSubscriptions = m_contextMenu->addMenu(m_subscriptionsMenu);
    m_manageLabels = m_contextMenu->addMenu(m_labelsMenu);
    m_menubuttonRenameSubscription = m_contextMenu->addAction(tr("Rename Feed"));
    m_menubuttonRenameFolder = m_contextMenu->addAction(tr("Rename Folder"));
    m_unsubscribeItem = m_contextMenu->addAction(tr("Unsubscribe"));
    m_unsubscribeItem->setObjectName(QStringLiteral("removeFromFeedMenu:"));
    connect(m_unsubscribeItem, &QAction::triggered, this, &SubscriptionManager::removeFromFeedMenu);

    m_mainMenu = new QMenu(tr("Subscriptions"));
    QAction *add = m_mainMenu->addAction(tr("Add Subscription..."));
    connect(add, &QAction::triggered, this, &SubscriptionManager::addButtonClicked);
    m_menusubscriptionsMenu = new QMenu(tr("Feeds in folder"));
    m_menulabelsMenu = new QMenu(tr("Folders"));
    m_menumanageSubscriptions = m_mainMenu->addMenu(m_menusubscriptionsMenu);
    m_menumanageLabels = m_mainMenu->addMenu(m_menulabelsMenu);
    m_menuRenameSubscription = m_mainMenu->addAction(tr("Rename Feed"));
    m_menuRenameFolder = m_mainMenu->addAction(tr("Rename Folder"));
    // All four rename actions, in both menus, share one handler that opens the editor on the
    // view's current row rather than on m_selectedSidebarnode.
    for (QAction *rename : { m_menuRenameSubscription, m_menubuttonRenameSubscription,
                             m_menuRenameFolder, m_menubuttonRenameFolder }) {
        rename->setObjectName(QStringLiteral("menuRenameFolderAction:"));
        connect(rename, &QAction::triggered, this, [this] {
            // The sidebar's end of editing renames at the service.
            if (m_parts.view)
                m_parts.view->renameCurrentRow();
        });
    }
    m_menumanageSubscriptions->setEnabled(false);
    m_menumanageLabels->setEnabled(false);
    m_menuRenameSubscription->setEnabled(false);
    m_menuRenameFolder->setEnabled(false);
    m_manageSubscriptions->setVisible(false);
    m_manageLabels->setVisible(false);
    m_menubuttonRenameSubscription->setVisible(false);
    m_menubuttonRenameFolder->setVisible(false);

    // With a window the menus and the button bar are parented to it and the menu joins its menu
    // bar; without one they stay parentless.
    if (m_parts.window) {
        m_parts.window->menuBar()->addMenu(m_mainMenu);
        m_buttonBar->setParent(m_parts.window);
        // setParent on a QMenu resets its window flags, so the menu's own flags are passed back to
        // keep it a popup.
        m_contextMenu->setParent(m_parts.window, m_contextMenu->windowFlags());
        m_mainMenu->setParent(m_parts.window, m_mainMenu->windowFlags());
    }
    // The view's own context menu is replaced, so a right click reaches showContextMenu with a
    // position in viewport coordinates.
    if (m_parts.view) {
        m_parts.view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_parts.view, &QWidget::customContextMenuRequested, this,
                &SubscriptionManager::showContextMenu);
    }
}

// The actions are kept as QPointers, so one deleted elsewhere is skipped when enabling instead of
// being touched.
void SubscriptionManager::addMarkAllReadAction(QAction *action)
{
    m_markAllReadActions.append(action);
}

// A click on empty space finds no node and shows no menu; otherwise the controls are refreshed for
// the clicked row before the menu pops up.
void SubscriptionManager::showContextMenu(const QPoint &pos)
{
    const SidebarNodePtr node = m_parts.view->itemModel()->nodeAt(m_parts.view->indexAt(pos));
    if (!node)
        return;
    // The menu is set up for the clicked row, which need not be the selected one.
    m_selectedSidebarnode = node;
    if (m_parts.clearWebpage)
        m_parts.clearWebpage();
    sidebarSelectionHasChangedOnMain(node);
    m_contextMenu->popup(m_parts.view->viewport()->mapToGlobal(pos));
}

// --- Controls --------------------------------------------------------------------------------

void SubscriptionManager::sidebarSelectionHasChangedOnMain(const SidebarNodePtr &given)
{
    // A null argument falls back to the store's selection; with neither, every control keeps its
    // current state.
    const SidebarNodePtr node = given ? given : m_parts.sidebar->selectedNode();
    if (!node)
        return;
    // The rules are looked up by parent key and node type; when they have no entry for a row, the
    // controls keep whatever the previous row set.
    const auto controls = SubscriptionRules::controlsFor(node->parentKey(), node->nodeType());
    if (!controls)
        return;
    m_removeButton->setEnabled(controls->removeEnabled);
    // At most one of these holds, so a row shows the feeds-of-folder menu, the folders-of-feed
    // menu, or neither.
    const bool folder = controls->menu == SubscriptionRules::MembershipMenu::FeedsOfFolder;
    const bool feed = controls->menu == SubscriptionRules::MembershipMenu::FoldersOfFeed;
    m_manageSubscriptions->setVisible(folder);
    m_manageSubscriptions->setEnabled(folder);
    m_menumanageSubscriptions->setEnabled(folder);
    m_manageLabels->setVisible(feed);
    m_manageLabels->setEnabled(feed);
    m_menumanageLabels->setEnabled(feed);
    // Unsubscribe appears only for rows that get the folders-of-feed menu.
    m_unsubscribeItem->setVisible(feed);
    // The chosen submenu is refilled on every selection, so its marks reflect the subscription
    // list as it is now.
    if (folder)
        fillFeedsOfFolder(node);
    else if (feed)
        fillFoldersOfFeed(node);
    for (const QPointer<QAction> &action : std::as_const(m_markAllReadActions)) {
        if (action)
            action->setEnabled(controls->markAllReadEnabled);
    }
    m_menuRenameSubscription->setEnabled(controls->renameFeedEnabled);
    m_menubuttonRenameSubscription->setVisible(controls->renameFeedEnabled);
    m_menuRenameFolder->setEnabled(controls->renameFolderEnabled);
    m_menubuttonRenameFolder->setVisible(controls->renameFolderEnabled);
}

// Both copies of the menu are cleared and refilled with one checkable entry per subscription; an
// entry is checked when the subscription's categories place it in the folder whose caption is
// given.
void SubscriptionManager::fillFeedsOfFolder(const SidebarNodePtr &folder)
{
    const QList<SubscriptionObjectPtr> subscriptions = m_state.allSubscriptions();
    for (QMenu *menu : { m_subscriptionsMenu, m_menusubscriptionsMenu }) {
        menu->clear();
        for (const SubscriptionObjectPtr &subscription : subscriptions) {
            QAction *item = menu->addAction(PlainText::menuText(subscription->title()));
            // The stream id, not the title, names the feed: two feeds may
            // share a title.
            item->setData(subscription->idname());
            item->setCheckable(true);
            item->setChecked(
                SubscriptionRules::inFolderNamed(subscription->cats(), folder->caption()));
            // Each lambda captures its own action, so a click reports exactly the entry that was
            // triggered.
            connect(item, &QAction::triggered, this,
                    [this, item] { manageSubscriptionMenuItem(item); });
        }
    }
}

// Both folder menus list every folder name, then a separator and an Add new folder entry; that
// entry is not checkable, so setMenuChecks leaves it alone.
void SubscriptionManager::fillFoldersOfFeed(const SidebarNodePtr &feed)
{
    const QStringList names = SubscriptionRules::folderNames(m_state.allLabels());
    for (QMenu *menu : { m_labelsMenu, m_menulabelsMenu }) {
        menu->clear();
        for (const QString &name : names) {
            QAction *item = menu->addAction(PlainText::menuText(name));
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, item] { manageLabelsMenuItem(item); });
        }
        menu->addSeparator();
        QAction *add = menu->addAction(tr("Add new folder..."));
        add->setObjectName(QStringLiteral("addFolderMenuClicked:"));
        connect(add, &QAction::triggered, this, &SubscriptionManager::addFolderMenuClicked);
    }
    setMenuChecks(feed);
}

// Marks each folder entry whose name matches one of the feed's categories; the menu text is turned
// back into plain text before the comparison.
void SubscriptionManager::setMenuChecks(const SidebarNodePtr &feed)
{
    QStringList cats;
    for (const SubscriptionObjectPtr &subscription : m_state.allSubscriptions()) {
        // With more than one subscription under the same id the last one wins; with none, every
        // entry ends up unchecked.
        if (subscription->idname() == feed->nodeKey())
            cats = subscription->cats();
    }
    QSet<QString> names;
    for (const QString &cat : std::as_const(cats))
        names.insert(LabelId::name(cat));
    for (QMenu *menu : { m_labelsMenu, m_menulabelsMenu }) {
        for (QAction *item : menu->actions()) {
            if (item->isCheckable())
                item->setChecked(names.contains(PlainText::fromMenuText(item->text())));
        }
    }
}

// --- Removal ---------------------------------------------------------------------------------

void SubscriptionManager::removeButtonClicked()
{
    // The remove button always acts on the store's selection, never on a right-clicked row.
    if (const SidebarNodePtr node = m_parts.sidebar->selectedNode())
        confirmRemoval(node);
}

void SubscriptionManager::removeFromFeedMenu()
{
    const SidebarNodePtr node = clickedOrSelectedNode();
    // Unsubscribe goes ahead only for rows whose parent key is "2"; the others are ignored without
    // a prompt.
    if (node && node->parentKey() == QLatin1String("2"))
        confirmRemoval(node);
}

void SubscriptionManager::confirmRemoval(const SidebarNodePtr &node)
{
    // The parent key picks both the wording and the kind of removal; a key with no entry shows no
    // prompt and removes nothing.
    const auto confirmation = SubscriptionRules::confirmationFor(node->parentKey());
    if (!confirmation)
        return;
    // A window-modal box need not show its window title: the message is its text.
    auto *alert = new QMessageBox(QMessageBox::Warning, tr(confirmation->message),
                                  tr(confirmation->message), QMessageBox::Ok | QMessageBox::Cancel,
                                  m_parts.window);
    alert->setObjectName(QStringLiteral("removalAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setDefaultButton(QMessageBox::Ok);
    alert->setInformativeText(tr(confirmation->informativeText).arg(node->caption()));
    // A caption is the feed's own text: never read as markup.
    PlainText::apply(alert);
    // The key and kind are copied into the handler, so the answer acts on the row that was asked
    // about, even if the selection changes while the box is open.
    const QString key = node->nodeKey();
    const auto removal = confirmation->removal;
    connect(alert, &QMessageBox::finished, this, [this, key, removal](int result) {
        // Cancel, or closing the box any other way, leaves everything unchanged.
        if (result != QMessageBox::Ok)
            return;
        if (removal == SubscriptionRules::Removal::Unsubscribe)
            removeAbo(key);
        else
            removeLabel(key);
    });
    m_sheet = alert;
    alert->open();
}

// If the service refuses, nothing local changes; on success the removal runs on the main thread,
// and only while the manager still exists.
void SubscriptionManager::removeAbo(const QString &streamId)
{
    auto connector = m_parts.connector;
    QPointer<SubscriptionManager> self(this);
    m_flows.start(QStringLiteral("removeAbo"), [connector, self, streamId] {
        if (!connector->unsubscribeFromFeed(streamId))
            return;
        MainThread::runSync([self, streamId] {
            if (self)
                self->removeItemOnMain(streamId);
        });
    });
}

void SubscriptionManager::removeItemOnMain(const QString &streamId)
{
    Sidebar &sidebar = *m_parts.sidebar;
    const SidebarNodePtr selected = sidebar.selectedNode();
    // Worked out before the rows go, since afterwards the store may no longer report the feed as
    // selected.
    const bool listed
        = m_state.currentFeed() == streamId || (selected && selected->nodeKey() == streamId);
    // The feed is removed from under the parent keys "2" and "3" and under every label key,
    // wherever it hangs.
    sidebar.removeItem(streamId, QStringLiteral("2"));
    sidebar.removeItem(streamId, QStringLiteral("3"));
    for (const QString &label : m_state.allLabels())
        sidebar.removeItem(streamId, label);
    // None of the feed's items is in the reading list any more, kept ones
    // included.
    const qint64 unread = storedUnread(streamId);
    // Starred, shared, liked and friends' items outlive the subscription;
    // items of the feed a pass stores afterwards (listed before, loaded
    // later) go as the stored ones do.
    FolderTagEntries::unsubscribedFromFeedAtGoogle(streamId);
    // The reading-list total drops by the feed's stored unread count; for example, 12 unread rows
    // for the feed send -12.
    if (m_parts.engine)
        m_parts.engine->context().readingListChangedOnMain(-unread);
    // Scans from the end and removes only the last subscription with this id.
    m_state.editAllSubscriptions([&streamId](QList<SubscriptionObjectPtr> &list) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (list.at(i)->idname() == streamId) {
                list.removeAt(i);
                return;
            }
        }
    });
    // The feed's row was the one selected and is gone: no row is selected
    // now, and the list and the article view show nothing rather than the
    // articles of a feed no row stands for.
    if (listed) {
        sidebar.deselectAll();
        if (m_parts.clearWebpage)
            m_parts.clearWebpage();
        if (m_parts.clearArticleList)
            m_parts.clearArticleList();
    }
    // The reload follows every store edit above, so the outline is renumbered from the final
    // state.
    postReloadSidebar();
}

// Counts unread stored articles for the source; a result with no rows gives 0, and a text that is
// not a number also converts to 0.
qint64 SubscriptionManager::storedUnread(const QString &streamId)
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral(
            "select count(1) as unreadcount from articles where unread = 1 and sourceID = ?"),
        { streamId });
    return result.count() == 0
        ? 0
        : result.rowAtIndex(0).stringForColumn(QStringLiteral("unreadcount")).toLongLong();
}

// As with removeAbo, a refusal leaves everything unchanged; on success the label's node is removed
// from the store by its key alone.
void SubscriptionManager::removeLabel(const QString &labelId)
{
    auto connector = m_parts.connector;
    QPointer<SubscriptionManager> self(this);
    m_flows.start(QStringLiteral("removeLabel"), [connector, self, labelId] {
        if (!connector->disableLabel(labelId))
            return;
        MainThread::runSync([self, labelId] {
            if (!self)
                return;
            self->m_parts.sidebar->removeItem(labelId);
            self->postReloadSidebar();
        });
    });
}

// --- Folder membership -----------------------------------------------------------------------

void SubscriptionManager::manageSubscriptionDrop(const SidebarNodePtr &target,
                                                 const SidebarNodePtr &dragged)
{
    // A null dragged node is ignored. Otherwise the dragged feed becomes the menus' target, and
    // the change goes on the undo stack.
    if (!dragged)
        return;
    m_selectedSidebarnode = dragged;
    dropThread(target, dragged, true);
}

void SubscriptionManager::manageSubscriptionDropOutside(const SidebarNodePtr &folder,
                                                        const SidebarNodePtr &dragged)
{
    if (!dragged)
        return;
    m_selectedSidebarnode = dragged;
    dropOutsideThread(folder, dragged, true);
}

// Unlike a drop, this path registers no undo entry.
void SubscriptionManager::feedAddFeedToFolder(const SidebarNodePtr &folder,
                                              const SidebarNodePtr &feed)
{
    if (!feed)
        return;
    m_selectedSidebarnode = feed;
    dropThread(folder, feed, false);
}

void SubscriptionManager::feedRemoveFeedFromFolder(const SidebarNodePtr &folder,
                                                   const SidebarNodePtr &feed)
{
    if (!feed)
        return;
    m_selectedSidebarnode = feed;
    dropOutsideThread(folder, feed, false);
}

void SubscriptionManager::dropThread(const SidebarNodePtr &target, const SidebarNodePtr &feed,
                                     bool registerUndo)
{
    // The label id is found by the folder's caption. A null target gives an empty caption, and
    // when no label matches, changeMembership refuses and reloads, so the dragged row snaps back.
    Membership change;
    change.add = true;
    change.labelId = SubscriptionRules::firstLabelNamed(m_state.allLabels(),
                                                        target ? target->caption() : QString());
    change.folderKey = target ? target->nodeKey() : QString();
    change.streamId = feed->nodeKey();
    change.folderNode = target;
    change.feedNode = feed;
    // Setting hangNode makes an accepted add re-hang the feed's existing node under the folder
    // instead of creating a new one.
    change.hangNode = feed;
    change.registerUndo = registerUndo;
    change.reloadOnRefusal = true;
    changeMembership(change);
}

void SubscriptionManager::dropOutsideThread(const SidebarNodePtr &folder,
                                            const SidebarNodePtr &feed, bool registerUndo)
{
    // No hangNode and no reload on refusal: a refused removal leaves the outline as it was.
    Membership change;
    change.add = false;
    change.labelId = SubscriptionRules::firstLabelNamed(m_state.allLabels(),
                                                        folder ? folder->caption() : QString());
    change.folderKey = folder ? folder->nodeKey() : QString();
    change.streamId = feed->nodeKey();
    change.folderNode = folder;
    change.feedNode = feed;
    change.registerUndo = registerUndo;
    changeMembership(change);
}

SidebarNodePtr SubscriptionManager::clickedOrSelectedNode() const
{
    // The clicked or dropped row wins until a selection notification clears it.
    return m_selectedSidebarnode ? m_selectedSidebarnode : m_parts.sidebar->selectedNode();
}

void SubscriptionManager::manageLabelsMenuItem(QAction *item)
{
    // Qt flips the mark on a click; it follows the service's answer instead.
    const bool wasChecked = !item->isChecked();
    item->setChecked(wasChecked);
    const SidebarNodePtr feed = clickedOrSelectedNode();
    if (!feed)
        return;
    Membership change;
    change.add = !wasChecked;
    change.labelId = SubscriptionRules::firstLabelNamed(m_state.allLabels(),
                                                        PlainText::fromMenuText(item->text()));
    // Here the folder key is the label id itself, and the folder's node is looked up by that id.
    change.folderKey = change.labelId;
    change.streamId = feed->nodeKey();
    change.folderNode = m_parts.sidebar->nodeForKey(change.labelId);
    change.feedNode = feed;
    change.hangNode = feed;
    change.registerUndo = true;
    change.item = item;
    changeMembership(change);
}

void SubscriptionManager::manageSubscriptionMenuItem(QAction *item)
{
    const bool wasChecked = !item->isChecked();
    item->setChecked(wasChecked);
    const SidebarNodePtr folder = clickedOrSelectedNode();
    if (!folder)
        return;
    Membership change;
    change.add = !wasChecked;
    // The folder row's own key serves as the label id here, while the drop paths look the id up by
    // caption.
    change.labelId = folder->nodeKey();
    change.folderKey = folder->nodeKey();
    change.streamId = item->data().toString();
    // The title lets applyMembership create a row for a feed that has no node in the sidebar yet,
    // since hangNode is then null.
    change.title = PlainText::fromMenuText(item->text());
    change.folderNode = folder;
    change.feedNode = m_parts.sidebar->nodeForKey(change.streamId);
    change.hangNode = change.feedNode;
    change.item = item;
    changeMembership(change);
}

void SubscriptionManager::changeMembership(Membership change)
{
    // An empty label or stream id never reaches the service; only drops onto a folder ask for a
    // reload on refusal.
    if (change.labelId.isEmpty() || change.streamId.isEmpty()) {
        if (change.reloadOnRefusal)
            postReloadSidebar();
        return;
    }
    auto connector = m_parts.connector;
    QPointer<SubscriptionManager> self(this);
    // The change is copied by value into the flow and back to the main thread, so nothing it
    // carries depends on the caller's stack.
    m_flows.start(QStringLiteral("folderMembership"), [connector, self, change] {
        const bool accepted = change.add ? connector->setLabel(change.labelId, change.streamId)
                                         : connector->unsetLabel(change.labelId, change.streamId);
        MainThread::runSync([self, change, accepted] {
            if (!self)
                return;
            // A refused menu change reloads nothing, and its mark stays as restored before the
            // call.
            if (accepted)
                self->applyMembership(change);
            else if (change.reloadOnRefusal)
                self->postReloadSidebar();
        });
    });
}

void SubscriptionManager::applyMembership(const Membership &change)
{
    // The entry is pushed only after the service has accepted; push calls redo, which
    // MembershipCommand skips the first time.
    if (change.registerUndo && m_parts.undo)
        m_parts.undo->push(
            new MembershipCommand(this, change.add, change.folderNode, change.feedNode));
    if (change.add) {
        // With an empty folder key the outline and the folderIDs table are left alone, yet the
        // cached categories below are still updated.
        if (!change.folderKey.isEmpty()) {
            if (change.hangNode)
                addChildOnMain(change.folderKey, change.streamId, change.hangNode);
            else if (!change.title.isEmpty())
                addNewFeedOnMain(change.folderKey, change.streamId, change.title);
            // Records the feed's folder in the local table alongside the outline change.
            SQLiteWrapper::sharedManager().executeUpdate(
                QStringLiteral(
                    "INSERT OR REPLACE INTO folderIDs (sourceID, folderID) VALUES (?,?) "),
                { change.streamId, change.folderKey });
        }
    } else if (!change.folderKey.isEmpty()) {
        m_parts.sidebar->removeItem(change.streamId, change.folderKey);
        SQLiteWrapper::sharedManager().executeUpdate(
            QStringLiteral("DELETE FROM folderIDs where sourceID = ? and folderID = ? "),
            { change.streamId, change.folderKey });
    }
    // The cached categories follow both adds and removals, so the next menu fill shows the new
    // marks.
    updateCats(change.streamId, change.labelId, change.add);
    // The mark is set to the outcome: checked after an add, unchecked after a removal.
    if (change.item)
        change.item->setChecked(change.add);
    postReloadSidebar();
}

// Re-hangs the feed under the folder with its existing caption and icon, using the feed action and
// target the store's rows use.
void SubscriptionManager::addChildOnMain(const QString &parent, const QString &key,
                                         const SidebarNodePtr &node)
{
    // A known key hangs the feed's existing node under the folder.
    m_parts.sidebar->addChild(parent, key, node->caption(), node->icon(), m_parts.feedAction,
                              m_parts.actionTarget);
}

void SubscriptionManager::addNewFeedOnMain(const QString &parent, const QString &key,
                                           const QString &caption)
{
    // A refresh may have hung the feed there already, from a list that names it.
    const SidebarNodePtr parentNode = m_parts.sidebar->nodeForKey(parent);
    const SidebarNodePtr node = m_parts.sidebar->nodeForKey(key);
    // If the feed already hangs under the folder, nothing is added, which keeps it from showing
    // twice.
    if (parentNode && node && parentNode->indexOfChild(node) >= 0)
        return;
    m_parts.sidebar->addChild(parent, key, caption,
                              SidebarIcon::resource(QStringLiteral("rss"), QStringLiteral("png")),
                              m_parts.feedAction, m_parts.actionTarget);
}

// Replaces every subscription with this id by an edited copy, so holders of the old pointer keep
// the old categories. An add appends without checking for the label first, and a removal drops
// every copy of it.
void SubscriptionManager::updateCats(const QString &streamId, const QString &labelId, bool add)
{
    m_state.editAllSubscriptions([&](QList<SubscriptionObjectPtr> &list) {
        for (SubscriptionObjectPtr &subscription : list) {
            if (subscription->idname() != streamId)
                continue;
            auto changed = std::make_shared<SubscriptionObject>(*subscription);
            QStringList cats = changed->cats();
            if (add)
                cats.append(labelId);
            else
                cats.removeAll(labelId);
            changed->setCats(cats);
            subscription = changed;
        }
    });
}

// Posts the reload notification with no object.
void SubscriptionManager::postReloadSidebar()
{
    NotificationCenter::defaultCenter().postNotification(ReloadSidebar, QVariant());
}

} // namespace tavik
