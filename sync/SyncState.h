#pragma once

#include "data/records/Article.h"
#include "data/records/SubscriptionObject.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace tavik {

// The controller fields the synchronisation engine shares between its worker
// threads and the main thread. Flags and numbers are atomics; texts and lists
// sit behind one lock and are handed out as copies, so a reader never sees a
// list another thread is changing. `cachingState` is replaced whole.
class SyncState
{
public:
    // Busy flags: plain "is something running" marks other passes look at.
    std::atomic<bool> isCachingAllInBackground { false };
    std::atomic<bool> isUpdatingUnreadCount { false };
    std::atomic<bool> isUpdatingSubscriptions { false };
    std::atomic<bool> isLoadingArticles { false };
    std::atomic<bool> loadingmoreitems { false };
    std::atomic<bool> hasNoMoreItems { false };
    std::atomic<bool> isReloadingSidebar { false };
    // From the start of the sidebar's build until its rows are in the tree.
    std::atomic<bool> isBuildingSidebar { false };

    // The reading list's unread total last taken from the service.
    std::atomic<int> numberOfUnread { 0 };
    // Unix seconds: when the last read/fresh reconciliation started, and the
    // last recommendation fetch.
    std::atomic<qint64> lastUpdateUnreadChangesFromGoogle { 0 };
    std::atomic<qint64> lastUpdateRecommendationsFromGoogle { 0 };

    // The status line's rotation counter and the widgets' own flags; main
    // thread, but atomics so that tests and ticks may read them anywhere.
    std::atomic<int> queueNr { 0 };
    std::atomic<bool> isCurrentlyLoading { false };
    std::atomic<bool> isCurrentlyLoadingImage { false };
    std::atomic<bool> feedCacheIsSuspended { false };
    std::atomic<bool> imgCacheIsSuspended { false };
    std::atomic<bool> commentsImgVisible { false };
    std::atomic<bool> annotationsImgVisible { false };

    // The status text; empty when no synchronisation work runs.
    QString cachingState() const;
    void setCachingState(const QString &text);

    // The stream id of the visible article list; null when none is shown.
    QString currentFeed() const;
    void setCurrentFeed(const QString &streamId);

    QList<SubscriptionObjectPtr> allSubscriptions() const;
    void setAllSubscriptions(const QList<SubscriptionObjectPtr> &list);
    // Changes the list under the lock, so that two writers (a resync and a
    // folder change) cannot lose each other's change. Objects in the list
    // are shared with readers: `edit` replaces an entry rather than change it.
    void editAllSubscriptions(const std::function<void(QList<SubscriptionObjectPtr> &)> &edit);
    // The list for which the folder table was last rebuilt.
    QList<SubscriptionObjectPtr> allSubscriptionsSaved() const;
    void setAllSubscriptionsSaved(const QList<SubscriptionObjectPtr> &list);
    // Label ids no subscription uses (tags).
    QSet<QString> allTags() const;
    void setAllTags(const QSet<QString> &tags);
    QStringList allLabels() const;
    void setAllLabels(const QStringList &labels);
    // A folder's label renamed at the service: every subscription's `cats`,
    // the label list, the tag set and the unread counts name the new label
    // instead of the old one, each label once. When the new label already
    // was a folder the two are one now, and its count is recounted from its
    // feeds' counts. Answers the new label's unread count.
    qint64 renameLabel(const QString &oldLabel, const QString &newLabel);

    // The unread-count reply of the last pass that changed something, and
    // its counts by stream id.
    QString unreadGoogleText() const;
    void setUnreadGoogleText(const QString &text);
    QMap<QString, QString> allUnRead() const;
    void setAllUnRead(const QMap<QString, QString> &counts);

    QList<ArticlePtr> latestUnreadArticles() const;
    void setLatestUnreadArticles(const QList<ArticlePtr> &articles);

    // The streams the next periodic refresh renews.
    QSet<QString> renewArray() const;
    void addToRenewArray(const QString &streamId);
    void setRenewArray(const QSet<QString> &streams);

private:
    mutable QMutex m_mutex;
    QString m_cachingState;
    QString m_currentFeed;
    QList<SubscriptionObjectPtr> m_allSubscriptions;
    QList<SubscriptionObjectPtr> m_allSubscriptionsSaved;
    QSet<QString> m_allTags;
    QStringList m_allLabels;
    QString m_unreadGoogleText;
    QMap<QString, QString> m_allUnRead;
    QList<ArticlePtr> m_latestUnreadArticles;
    QSet<QString> m_renewArray;
};

} // namespace tavik
