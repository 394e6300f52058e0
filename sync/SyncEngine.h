#pragma once

#include "data/records/Article.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "sync/FolderTagEntries.h"
#include "sync/FullCacheCycle.h"
#include "sync/ItemIdPipeline.h"
#include "sync/NewArticleHandoff.h"
#include "sync/PeriodicRefresh.h"
#include "sync/ProgressStatus.h"
#include "sync/Reconciliation.h"
#include "sync/SidebarSyncCalls.h"
#include "sync/SidebarTreeBuilder.h"
#include "sync/SiteIcons.h"
#include "sync/StateChangeSync.h"
#include "sync/SubscriptionResync.h"
#include "sync/SyncContext.h"
#include "sync/SyncState.h"

#include <QList>
#include <QString>

namespace tavik {

class ArticleListPort;
class Clock;
class GoogleConnector;
class ImageCodecPort;
class ShellPort;
class Sidebar;
class StatusPort;

// The synchronisation engine: its collaborators, one per concern, sharing
// one SyncState and reaching the window through ports. The window owns it
// and makes its parts of the window set-up in this order: the sections of
// the sidebar, registerObservers(), populateOutlineContents when signed in,
// startTimerThreads().
class SyncEngine
{
public:
    SyncEngine(GoogleConnector &connector, ShellPort &shell, ArticleListPort &articleList,
               StatusPort &status, const Clock &clock = Clock::system(),
               const ImageCodecPort *imageCodec = nullptr);
    ~SyncEngine();
    SyncEngine(const SyncEngine &) = delete;
    SyncEngine &operator=(const SyncEngine &) = delete;

    // The node store the engine keeps in step; set before the set-up parts.
    void setSidebar(Sidebar *sidebar);
    // Offered the images of new items.
    void setImageCache(ImageCachePort *imageCache);
    // The object of the engine's notifications (the window controller).
    void setPoster(const QVariant &poster);
    // The window's row actions by their old operation names, and their receiver.
    void setRowActions(const QHash<QString, SidebarAction> &actions, QObject *target);

    // --- The window set-up's parts ---------------------------------------------
    void registerObservers();
    // Builds the sidebar tree (and starts the full cycle) when an account is
    // signed in ("googleIDHash" is set). Main thread.
    void populateOutlineContentsWhenSignedIn();
    void startTimerThreads();

    // --- Collaborators -------------------------------------------------------------
    SyncState &state() { return m_state; }
    SyncContext &context() { return m_context; }
    ItemIdPipeline &itemIds() { return m_itemIds; }
    NewArticleHandoff &handoff() { return m_handoff; }
    ProgressStatus &progress() { return m_progress; }
    Reconciliation &reconciliation() { return m_reconciliation; }
    FolderTagEntries &folderTags() { return m_folderTags; }
    StateChangeSync &stateChanges() { return m_stateChanges; }
    FullCacheCycle &fullCacheCycle() { return m_fullCycle; }
    PeriodicRefresh &refresh() { return m_refresh; }
    OperationQueue &queue() { return m_queue; }
    OperationQueue &imgqueue() { return m_imgqueue; }
    SidebarTreeBuilder &tree() { return *m_tree; }
    SubscriptionResync &resync() { return *m_resync; }
    SubscriptionListApply &subscriptionListApply() { return m_resync->listApply(); }
    // Null without an image codec.
    SiteIcons *siteIcons() { return m_siteIcons.get(); }

    // --- What the shell calls ----------------------------------------------------------
    bool cacheAllFeedsInBackground() { return m_fullCycle.cacheAllFeedsInBackground(); }
    void reloadButtonPressed() { m_refresh.reloadButtonPressed(); }
    static int getUnreadCountFromDB();
    static QList<ArticlePtr> getLatestUnreadFromDB();
    static QString generateHashForString(const QString &text);
    void populateOutlineContents() { m_tree->populateOutlineContents(); }
    void expandSidebarItemsOnMain() { m_tree->expandSidebarItemsOnMain(); }
    void setSidebarNodeBadge(const QVariantList &keyAndCount)
    {
        m_tree->setSidebarNodeBadge(keyAndCount);
    }
    void unsetSidebarNodeBadge(const QString &key) { m_tree->unsetSidebarNodeBadge(key); }
    void updateFaviconForEntry(const QString &feedId);
    bool loadAllIDsFromGoogleSince(const QString &since, const QString &forFeeds,
                                   const QString &number, bool updateTimestamp, int initial)
    {
        return m_itemIds.loadAllIDsFromGoogleSince(since, forFeeds, number, updateTimestamp,
                                                   initial);
    }
    // The first ids and items of a feed the user subscribed to in the window
    // (SubscriptionResync::loadSubscribedFeed).
    void loadSubscribedFeed(const QString &streamId) { m_resync->loadSubscribedFeed(streamId); }
    void loadArticlesForNonFetchedIDs(const QStringList &ignored, int initial)
    {
        m_itemIds.loadArticlesForNonFetchedIDs(ignored, initial);
    }
    void addTagToDB(const QString &tag, const QString &postID)
    {
        m_stateChanges.addTagToDB(tag, postID);
    }
    void removeTagFromDB(const QString &tag, const QString &postID)
    {
        m_stateChanges.removeTagFromDB(tag, postID);
    }
    void checkForUnsendActions() { m_stateChanges.checkForUnsendActions(); }

    // No cycle and no refresh pass runs.
    bool isIdle() const;

private:
    SidebarSyncCalls sidebarSyncCalls() const;
    void makeSidebarParts();

    SyncState m_state;
    SyncContext m_context;
    OperationQueue m_queue { 1 };
    OperationQueue m_imgqueue { 10 };
    NewArticleHandoff m_handoff;
    ItemIdPipeline m_itemIds;
    Reconciliation m_reconciliation;
    FolderTagEntries m_folderTags;
    StateChangeSync m_stateChanges;
    FullCacheCycle m_fullCycle;
    ProgressStatus m_progress;
    PeriodicRefresh m_refresh;
    std::unique_ptr<SiteIcons> m_siteIcons;
    QHash<QString, SidebarAction> m_rowActions;
    QObject *m_rowActionTarget = nullptr;
    std::unique_ptr<SidebarTreeBuilder> m_tree;
    std::unique_ptr<SubscriptionResync> m_resync;
    QList<NotificationCenter::ObserverToken> m_observers;
};

} // namespace tavik
