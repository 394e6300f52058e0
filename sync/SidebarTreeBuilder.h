#pragma once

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
// Main thread, including the blocking requests it makes when an archive is
// missing.
class SidebarTreeBuilder
{
public:
    static const QString ReloadSidebarNotification; // "wouldyoureloadsidebarplease"
    static const QString RootOrderingNode; // "/state/com.google/root"
    // How long after the expansion the saved row is selected, so that the
    // rows exist and show.
    static constexpr int SelectionRestoreDelayMs = 750;

    // `siteIcons` may be null (no icons fetched). Defaults: the standard ones
    // when null.
    SidebarTreeBuilder(SyncContext &context, SidebarSyncCalls calls, SiteIcons *siteIcons,
                       UserDefaults *defaults = nullptr);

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
    QMap<QString, QString> loadUnreadCounts();
    QList<SubscriptionObjectPtr> loadSubscriptions();
    QString loadFoldersOrder();
    QString loadTagList();
    void addSpecialRows();
    void expandSavedItems();
    void reloadLatestUnreadArticles();
    void addLabelRows(const QString &ordering, const QList<SubscriptionObjectPtr> &subscriptions,
                      const QMap<QString, QString> &unread);
    void addFolderRows(const QString &label, const QString &ordering,
                       const QList<SubscriptionObjectPtr> &folderSubscriptions,
                       const QMap<QString, QString> &unread);
    void addFeedRows(const QList<SubscriptionObjectPtr> &subscriptions,
                     const QMap<QString, QString> &unread);
    void setReadingListBadges(const QMap<QString, QString> &unread);
    void addRow(const QString &parentKey, const QString &key, const QString &caption,
                const QString &iconName, const QString &iconType,
                const QString &actionName = QStringLiteral("buttonPres:"));
    bool isOn(const char *key) const;
    static void selectSavedRow(Sidebar *sidebar, UserDefaults &defaults);

    SyncContext &m_context;
    SidebarSyncCalls m_calls;
    SiteIcons *m_siteIcons;
    UserDefaults &m_defaults;
};

} // namespace tavik
