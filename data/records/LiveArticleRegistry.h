#pragma once

#include "data/records/Article.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>

namespace tavik {

struct Notification;

// Whether marking `markedStreamId` read clears unread/fresh on an article of
// stream `articleSourceID`: its own stream, or either form of the reading list.
// An empty stream id marks nothing.
bool markAllAsReadClears(const QString &articleSourceID, const QString &markedStreamId);

// Keeps every live Article in step with the database. Each article used to
// observe both notifications itself, so one changed item cost one observer call
// and one query per article in memory; here one observer per notification
// finds the articles of the item and runs one query for all of them.
//
// Articles are held weakly, keyed by their postID; an article leaves when it
// is destroyed or takes another postID. Thread-safe: notifications arrive on
// whatever thread posts them.
class LiveArticleRegistry
{
public:
    // Never destroyed, so articles that die during exit still find it.
    static LiveArticleRegistry &instance();

    // Moves `article` from `oldPostID` to `newPostID` (either may be empty:
    // articles without a postID are not kept, as nothing can match them).
    void rekey(const Article *article, const std::weak_ptr<Article> &handle,
               const QString &oldPostID, const QString &newPostID);
    void forget(const Article *article, const QString &postID);

    // The live articles of one postID.
    QList<ArticlePtr> liveArticles(const QString &postID) const;
    // How many articles are kept under `postID`, dead or alive (a test sees
    // that a destroyed article left).
    qsizetype entryCount(const QString &postID) const;

    // "updatedArticleWithID", object the 16 hex digits of the item id.
    void handleUpdateOnArticle(const Notification &notification);
    // "markedAllAsReadNotification", user info "feedID" the stream marked read.
    void handleMarkAllAsRead(const Notification &notification);

private:
    struct Entry
    {
        const Article *article;
        std::weak_ptr<Article> handle;
    };

    LiveArticleRegistry();

    QList<ArticlePtr> liveArticlesLocked(const QString &postID) const;
    QList<ArticlePtr> allLiveArticles() const;

    mutable std::mutex m_mutex;
    QHash<QString, QList<Entry>> m_byPostID;
};

} // namespace tavik
