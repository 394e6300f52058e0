#pragma once

#include "data/records/Article.h"

#include <QSet>
#include <QString>
#include <QStringList>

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
    // Stand ready for a controller-driven refresh of the visible list.
    void handleUpdateOnArticle(const Notification &notification);
    static void updateArticleEntryInBackground(const ArticlePtr &article, const QString &postID);
    // Main thread: drops read articles from a list that shows unread ones only.
    void hideReadArticlesFromUnreadSections();

    static constexpr qint64 ThrottleSeconds = 600;
    static constexpr qint64 RecommendationSeconds = 2700;
    static constexpr qint64 ThirtyDays = 2592000;
    // Stale fresh rows are committed after 100 updates, then every 101.
    static constexpr int FreshCommitCounter = 101;

    // The members of `fresh` the service lists neither as unread nor as read.
    static QStringList staleFreshIDs(const QStringList &fresh, const QSet<QString> &readIDs,
                                     const QSet<QString> &unreadIDs);

private:
    QString cutOff() const;
    void loadRecommendations(qint64 now);
    static QStringList postIDs(const QStringList &genericIDs);
    static void markUnlistedRead(const QStringList &unread);
    void clearStaleFresh(const QStringList &unread);
    void ageOut();

    SyncContext &m_context;
    ItemIdPipeline &m_itemIds;
};

} // namespace tavik
