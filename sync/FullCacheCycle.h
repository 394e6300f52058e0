#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/AddedFeeds.h"
#include "sync/StampCover.h"
#include "sync/SubscriptionListApply.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

namespace tavik {

class FolderTagEntries;
class ItemIdPipeline;
class Reconciliation;
class StateChangeSync;
class SyncContext;

// The full cache cycle: the whole account mirrored into the store in one
// long pass on a worker thread of its own, after a sign-in probe.
class FullCacheCycle
{
public:
    FullCacheCycle(SyncContext &context, ItemIdPipeline &itemIds, FolderTagEntries &folderTags,
                   Reconciliation &reconciliation, StateChangeSync &stateChanges);

    // Probes the sign-in off the calling thread, then runs the cycle on a
    // worker of its own. At most one cycle runs at a time: a start while one
    // runs does nothing. False when nothing was started.
    bool cacheAllFeedsInBackground();
    // From the start (probe included) to the end of a cycle.
    bool isRunning() const { return m_running.load(); }
    // The worker's body (also callable directly on a worker).
    void cacheAllFeedsInBackgroundAuthed();
    // Main thread.
    void setUnreadCountFromDBOnMain();
    void loadFolderTagsEntries(const QList<SubscriptionObjectPtr> &subscriptions);
    bool unsubscribedFromFeedAtGoogle(const QString &streamId);
    // The step that applies the subscription lists the cycle reads; set by
    // the engine before any cycle runs.
    void setSubscriptionListApply(SubscriptionListApply *listApply) { m_listApply = listApply; }

    // One feed batch's fragment, closed once 12 (then 11) subscriptions have
    // been walked; non-feeds count but add nothing. The last entry is the
    // final, possibly empty fragment.
    struct FeedBatch
    {
        QString fragment;
        int position = 0; // 1-based position of the subscription closing it; 0 for the last
    };
    static QList<FeedBatch> feedBatches(const QStringList &streamIds, bool leadWithOwnStreams);

    static inline const QString WorkerName = QStringLiteral("fullCacheCycle");

private:
    // The cycle's steps in their order; a read sent ahead waits behind those
    // of earlier steps.
    enum Step {
        SubscriptionsStep,
        ReadingListStep,
        ReplayStep,
        AfterReplayStep,
        ReconciliationStep,
        FirstBadgeStep,
        FriendsStep,
        FolderTagStep,
        FirstItemsStep,
        FeedBatchStep,
        NewestIdStep,
        SecondBadgeStep,
        LastItemsStep,
        StateChangeStep,
        LastReconciliationStep,
        UnreadCountStep,
    };

    // The pass from the sign-in probe (when `probeFirst`) to the cycle's end;
    // `stopsWhenBegun` as ReadAhead::Pass takes it.
    void runCycle(bool probeFirst, std::optional<quint64> stopsWhenBegun);
    void runSteps();
    // The service's subscription list, asked for again while the user
    // changes them in the window; nothing when every list came older than
    // such a change (or the pass stopped on one).
    std::optional<SubscriptionListApply::AskedList> freshSubscriptions() const;
    // The ids of the feeds recorded as added; answers what each list came to.
    QList<QPair<QString, AddedFeeds::Listing>> listAddedFeeds(const QList<AddedFeeds::Feed> &added);
    // The items of ids a refresh or the window listed and never loaded.
    void loadWaitingItems();
    struct ReadingListRequest
    {
        QString since;
        QString number;
    };
    static ReadingListRequest readingListRequest();
    QStringList subscriptionStreamIds() const;
    void sendAheadAfterReplay();
    static bool writesWaitForReplay();
    void loadReadingList();
    void loadArticles();
    void loadFriends();
    void loadFeedBatches();
    // The starred, liked and shared items that the unsubscribe of their feed
    // kept, and no pass loaded before it, and those of such feeds starred,
    // liked or shared since, are loaded by the cycle's last items load.
    void listKeptItemsOfUnsubscribedFeeds();
    void replayQueuedWritesFirst();
    void finish(bool stopped);

    SyncContext &m_context;
    ItemIdPipeline &m_itemIds;
    FolderTagEntries &m_folderTags;
    Reconciliation &m_reconciliation;
    StateChangeSync &m_stateChanges;
    SubscriptionListApply *m_listApply = nullptr;
    // The "lastArticlesIDRefresh" stamp the feed batches asked from; the
    // cycle's last ids load asks from it too.
    QString m_feedBatchSince = QStringLiteral("0");
    // The feed batches read ahead: the stamp the last ids load writes covers
    // them.
    StampCover m_feedBatchCover;
    // Whether every list the "lastArticlesIDRefresh" stamp covers (the
    // reading list, the user's own items, the feed batches) came whole in
    // this cycle; the stamp is written only then.
    bool m_stampListsWhole = true;
    // The added feeds the subscription step listed, settled once their
    // items are loaded.
    QList<QPair<QString, AddedFeeds::Listing>> m_addedListed;
    // Held from the start to the end of a cycle, the probe included.
    std::atomic<bool> m_running { false };
};

} // namespace tavik
