#pragma once

#include "data/records/Article.h"
#include "data/store/EGODatabaseResult.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>

namespace tavik {

struct Notification;
class ItemIdPipeline;
class SyncContext;

// Brings the local read and fresh flags into line with the service's lists of
// the last 30 days, loads recommendations at most every 45 minutes and ages
// out flags older than 30 days.
class Reconciliation
{
public:
    Reconciliation(SyncContext &context, ItemIdPipeline &itemIds);

    // Worker thread; at most every 600 s (stamped before any request).
    void updateUnreadChangesFromGoogle();
    // Whether the throttle lets updateUnreadChangesFromGoogle run now.
    bool isDue() const;
    // Whether the last reconciliation that began never got its unread list
    // (a failed request, a page of another kind, an empty list): what the
    // counts showed then is not in the store yet.
    bool unreadListMissed() const { return m_unreadListMissed.load(); }
    // Whether the window marked a stream read since the unread list the
    // last whole reconciliation followed was asked for (before the first,
    // since the engine began).
    bool markedAllReadSinceItsList() const;
    // And whether it would load the recommendations.
    bool recommendationsDue() const;
    // Its unread and read lists (first the recommendations' ids, when asked
    // for), sent ahead (ReadAhead).
    void sendListsAhead(bool withRecommendations);
    // Stand ready for a controller-driven refresh of the visible list.
    void handleUpdateOnArticle(const Notification &notification);
    static void updateArticleEntryInBackground(const ArticlePtr &article, const QString &postID);
    // Main thread: drops read articles from a list that shows unread ones only.
    void hideReadArticlesFromUnreadSections();

    static inline const QString UnreadListQuery
        = QStringLiteral("s=user/-/state/com.google/reading-list&xt=user/-/state/com.google/read&");
    static inline const QString ReadListQuery = QStringLiteral("s=user/-/state/com.google/read&");
    static inline const QString RecommendationsQuery
        = QStringLiteral("s=pop/topic/top/language/en&");
    static inline const QString RecommendationsNumber = QStringLiteral("200");
    static constexpr qint64 ThrottleSeconds = 600;
    static constexpr qint64 RecommendationSeconds = 2700;
    static constexpr qint64 ThirtyDays = 2592000;
    // Stale fresh rows are committed after 100 updates, then every 101.
    static constexpr int FreshCommitCounter = 101;
    // The most ids the unread and read lists are asked for.
    static constexpr qsizetype ListCap = 50000;
    // Another cap (tests, or a service that answers shorter lists).
    void setListCap(qsizetype cap) { m_listCap = cap; }

    // A list reply shorter than what was asked for is the whole list; one
    // exactly at the cap may have been cut off.
    static bool isWholeList(qsizetype size, qsizetype cap) { return size < cap; }

    // The members of `fresh` the service lists neither as unread nor as read.
    static QStringList staleFreshIDs(const QStringList &fresh, const QSet<QString> &readIDs,
                                     const QSet<QString> &unreadIDs);

private:
    QString cutOff() const;
    void loadRecommendations(qint64 now);
    static QStringList postIDs(const QStringList &genericIDs);
    // Step 8 and its counterpart: articles the list leaves out become read
    // (unless the list is at its cap), older listed ones of the last 30 days
    // unread again; pending writes and later local changes are left alone.
    void followUnreadList(const QStringList &unread, quint64 listRequested);
    static QStringList returnedPostIDs(const EGODatabaseResult &result);
    static void announceUpdate(const QString &postID);
    void clearStaleFresh(const QStringList &unread, quint64 listRequested);
    void ageOut();

    SyncContext &m_context;
    ItemIdPipeline &m_itemIds;
    std::atomic<qsizetype> m_listCap { ListCap };
    std::atomic<bool> m_unreadListMissed { false };
    // The LocalStateChanges mark of the unread list last followed whole.
    std::atomic<quint64> m_listFollowed;
};

} // namespace tavik
