#pragma once

#include "data/records/Article.h"
#include "data/records/SubscriptionObject.h"
#include "sync/SidebarSyncCalls.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tavik {

class Sidebar;
class SiteIcons;
class SyncContext;
class UserDefaults;

// Fills the sidebar once an account is known: the special rows, the folders
// with their feeds in the service's order, the tags, the flat list of feeds
// and the unread badges, from the account's archived replies where they
// exist; then starts the cache cycle and the site icons, restores the
// expansion and the selected row. Also the small main-thread bridges by
// which other code touches rows.
//
// The archives, the parses and any request for a missing list run on a
// worker of the engine: on an account of tens of thousands of feeds they
// take seconds. The main thread only puts the finished rows into the tree;
// the cache cycle, the site icons, the expansion and the selection restore
// start after that, so that none of them looks for a row not there yet.
class SidebarTreeBuilder
{
public:
    static const QString ReloadSidebarNotification; // "wouldyoureloadsidebarplease"
    static const QString RootOrderingNode; // "/state/com.google/root"
    // How long after the expansion the saved row is selected, so that the
    // rows exist and show.
    static constexpr int SelectionRestoreDelayMs = 750;

    // One row to add: where, what it shows and the name of its action.
    struct Row
    {
        QString parentKey;
        QString key;
        QString caption;
        QString iconName;
        QString iconType;
        QString actionName;
    };

    // `siteIcons` may be null (no icons fetched). Defaults: the standard ones
    // when null.
    SidebarTreeBuilder(SyncContext &context, SidebarSyncCalls calls, SiteIcons *siteIcons,
                       UserDefaults *defaults = nullptr);

    // Main thread. Returns at once; SyncState::isBuildingSidebar is set
    // until the rows are in the tree.
    void populateOutlineContents();

    void expandSidebarItemsOnMain();
    // Rebuilds YOUR STUFF after its preferences changed, keeping the rows'
    // badges (Recommended gets none back); main thread.
    void preferencesYourStuffItemsChanged();
    // The timer's target: the saved row ("openedIndex") is selected on the
    // main thread; 0 and below select nothing.
    void selectSidebarItemFromSaved();
    void selectSidebarItemFromSavedOnMain();

    // --- Main-thread bridges ----------------------------------------------------
    // [node key, count]; fewer than two items do nothing.
    void setSidebarNodeBadge(const QVariantList &keyAndCount);
    void unsetSidebarNodeBadge(const QString &key);
    void reloadSidebarItem(const QString &key);
    void expandSidebarItem(const QString &key);
    // "parentKey", "key", "caption", "icon" (a SidebarIcon), "data", "action"
    // (a name of the row-action table), "target" (a QObject).
    void sidebarAddChildOnMain(const QVariantMap &child);

private:
    // Everything the tree is made of, read and worked out away from the main
    // thread, in the order it goes in.
    struct TreeData
    {
        QMap<QString, QString> unread;
        QList<SubscriptionObjectPtr> subscriptions;
        QStringList labels;
        QSet<QString> tags;
        QList<ArticlePtr> latestUnread;
        QList<Row> rows;
        QList<std::pair<QString, qint64>> badges;
        QList<int> readingListCounts;
    };

    TreeData buildTreeData();
    void handOver(const TreeData &data);
    QMap<QString, QString> loadUnreadCounts();
    QList<SubscriptionObjectPtr> loadSubscriptions();
    QString loadFoldersOrder();
    QString loadTagList();
    QList<Row> specialRows() const;
    void addRows(const QList<Row> &rows);
    void expandSavedItems();
    void addLabelRows(TreeData &data, const QString &ordering);
    void addFolderRows(TreeData &data, const QString &label, const QString &ordering,
                       const QList<SubscriptionObjectPtr> &folderSubscriptions);
    void addFeedRows(TreeData &data);
    void addReadingListBadges(TreeData &data);
    bool isOn(const char *key) const;
    static void selectSavedRow(Sidebar *sidebar, UserDefaults &defaults);

    SyncContext &m_context;
    SidebarSyncCalls m_calls;
    SiteIcons *m_siteIcons;
    UserDefaults &m_defaults;
};

} // namespace tavik
