#pragma once

#include "app/core/SubscriptionRules.h"
#include "app/window/WorkerFlows.h"
#include "data/reader/ReaderWriteTable.h"
#include "sync/SidebarNode.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class QToolButton;
class QUndoStack;
class QWidget;

namespace tavik {

class GoogleConnector;
class Sidebar;
class SidebarView;
class SyncEngine;
class SyncState;

// The sidebar's management: the controls that follow the selected row, the
// removal of feeds, tags and folders, folder membership (menus, drops and
// their undo), new folders and subscribing. Every service call runs on a
// worker; only a YES changes the lists, the sidebar and the database, on the
// main thread. Each flow keeps the node it started with, so a second menu or
// drop cannot redirect a flow already under way.
class SubscriptionManager : public QObject
{
    Q_OBJECT

public:
    // What the window hands in; all outlive this object except the workers'
    // client, which they share.
    struct Parts
    {
        Sidebar *sidebar = nullptr;
        SidebarView *view = nullptr;
        std::shared_ptr<GoogleConnector> connector;
        SyncEngine *engine = nullptr;
        QMainWindow *window = nullptr;
        QUndoStack *undo = nullptr;
        // The action of a feed's row and its receiver.
        SidebarAction feedAction;
        QObject *actionTarget = nullptr;
        // Empties the article view: a row's selection or menu must not show
        // the last row's article.
        std::function<void()> clearWebpage;
        // Empties the article list and forgets the stream it showed: the
        // list of a feed unsubscribed from must not stay without its row.
        std::function<void()> clearArticleList;
    };
    // Reports a message of the subscribe table; answers whether it went out
    // as a notification (else an alert is shown).
    using Notifier = std::function<bool(const QString &title, const QString &text,
                                        const QString &notificationName)>;

    explicit SubscriptionManager(Parts parts, QObject *parent = nullptr);
    ~SubscriptionManager() override;

    void setNotifier(Notifier notifier) { m_notifier = std::move(notifier); }

    // --- Controls ----------------------------------------------------------------------
    QWidget *buttonBar() const { return m_buttonBar; }
    QToolButton *removeButton() const { return m_removeButton; }
    QToolButton *addButton() const { return m_addButton; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QMenu *subscriptionsMenu() const { return m_subscriptionsMenu; }
    QMenu *labelsMenu() const { return m_labelsMenu; }
    QMenu *menusubscriptionsMenu() const { return m_menusubscriptionsMenu; }
    QMenu *menulabelsMenu() const { return m_menulabelsMenu; }
    QAction *manageSubscriptions() const { return m_manageSubscriptions; }
    QAction *manageLabels() const { return m_manageLabels; }
    QAction *menuRenameSubscription() const { return m_menuRenameSubscription; }
    QAction *menuRenameFolder() const { return m_menuRenameFolder; }
    // Actions of other parts that apply to the rows mark-all-read applies to.
    void addMarkAllReadAction(QAction *action);

    // The node whose menu or sheet is pending.
    SidebarNodePtr selectedSidebarnode() const { return m_selectedSidebarnode; }
    // No flow of this object is waiting for the service.
    bool isIdle() const { return m_flows.isIdle(); }

    // --- Selection and removal ------------------------------------------------------------
    void sidebarSelectionHasChangedOnMain(const SidebarNodePtr &node);
    void removeButtonClicked();
    void removeFromFeedMenu();
    // Local removal of an unsubscribed feed; main thread.
    void removeItemOnMain(const QString &streamId);

    // --- Folder membership ---------------------------------------------------------------
    void manageSubscriptionDrop(const SidebarNodePtr &target, const SidebarNodePtr &dragged);
    void manageSubscriptionDropOutside(const SidebarNodePtr &folder, const SidebarNodePtr &dragged);
    void feedAddFeedToFolder(const SidebarNodePtr &folder, const SidebarNodePtr &feed);
    void feedRemoveFeedFromFolder(const SidebarNodePtr &folder, const SidebarNodePtr &feed);
    void manageLabelsMenuItem(QAction *item);
    void manageSubscriptionMenuItem(QAction *item);

    // --- New folder, subscribing -----------------------------------------------------------
    void addFolderMenuClicked();
    // The sheet's Save with the typed name.
    void addFolderPanelSavedClicked(const QString &name);
    void addButtonClicked();
    // The add-feed sheet's Save: the address and the chosen folder's name
    // (empty or "---" for none).
    void addRSSFeedWindowSaveClicked(const QString &address, const QString &folderName);
    // Subscribes to an address handed in from outside the window; `finished`
    // runs on the main thread once that has ended, either way.
    void addFeedToGoogle(const QString &url, std::function<void()> finished = {});
    // The open sheet, for tests.
    QWidget *openSheet() const { return m_sheet; }

signals:
    // A flow ended (after its local changes, if any).
    void flowFinished();

private:
    class MembershipCommand;

    void buildControls();
    void setMenuChecks(const SidebarNodePtr &feed);
    void fillFeedsOfFolder(const SidebarNodePtr &folder);
    void fillFoldersOfFeed(const SidebarNodePtr &feed);
    void confirmRemoval(const SidebarNodePtr &node);
    void removeAbo(const QString &streamId);
    void removeLabel(const QString &labelId);
    SidebarNodePtr clickedOrSelectedNode() const;
    void showContextMenu(const QPoint &pos);

    // Labels the feed (add) or takes the label off (remove) at the service,
    // then changes the lists, the sidebar and the database. `folderNode` is
    // what an undo entry takes back; `hangNode` is hung under the folder.
    struct Membership
    {
        bool add = true;
        QString labelId;
        QString folderKey;
        QString streamId;
        // The feed's title, for a feed without a node.
        QString title;
        SidebarNodePtr folderNode;
        SidebarNodePtr feedNode;
        SidebarNodePtr hangNode;
        bool registerUndo = false;
        bool reloadOnRefusal = false;
        QPointer<QAction> item;
    };
    void changeMembership(Membership change);
    void applyMembership(const Membership &change);
    void dropThread(const SidebarNodePtr &target, const SidebarNodePtr &feed, bool registerUndo);
    void dropOutsideThread(const SidebarNodePtr &folder, const SidebarNodePtr &feed,
                           bool registerUndo);

    void addChildOnMain(const QString &parent, const QString &key, const SidebarNodePtr &node);
    void addNewFeedOnMain(const QString &parent, const QString &key, const QString &caption);
    void updateCats(const QString &streamId, const QString &labelId, bool add);
    void subscribeThread(const QString &address, const QString &folderId, bool fromOutside,
                         std::function<void()> finished = {});
    void addSubscribedFeed(const QString &streamId, const QString &folderId, const QString &title);
    void addNewFeedToDBThread(const QString &streamId);
    // The feed's unread articles in the store.
    static qint64 storedUnread(const QString &streamId);
    void report(ReaderWriteTable::Ending ending, bool fireUnreadBeforeAlert);
    void postReloadSidebar();

    Parts m_parts;
    SyncState &m_state;
    Notifier m_notifier;
    SidebarNodePtr m_selectedSidebarnode;
    WorkerFlows m_flows;
    QPointer<QWidget> m_sheet;

    QWidget *m_buttonBar = nullptr;
    QToolButton *m_removeButton = nullptr;
    QToolButton *m_addButton = nullptr;
    QMenu *m_contextMenu = nullptr;
    QMenu *m_mainMenu = nullptr;
    QMenu *m_subscriptionsMenu = nullptr;
    QMenu *m_labelsMenu = nullptr;
    QMenu *m_menusubscriptionsMenu = nullptr;
    QMenu *m_menulabelsMenu = nullptr;
    QAction *m_manageSubscriptions = nullptr;
    QAction *m_manageLabels = nullptr;
    QAction *m_menumanageSubscriptions = nullptr;
    QAction *m_menumanageLabels = nullptr;
    QAction *m_menuRenameSubscription = nullptr;
    QAction *m_menubuttonRenameSubscription = nullptr;
    QAction *m_menuRenameFolder = nullptr;
    QAction *m_menubuttonRenameFolder = nullptr;
    QAction *m_unsubscribeItem = nullptr;
    QList<QPointer<QAction>> m_markAllReadActions;
};

} // namespace tavik
