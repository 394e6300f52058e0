/*
 * Maps post ids to weak handles of the articles in memory and refreshes those articles when a
 * notification reports a change. Articles register and move with rekey() and leave with forget().
 * The two observers set up in the constructor look articles up and take strong pointers under the
 * mutex, then drop the lock before they query the database and call setters. A mark-all-as-read
 * runs no query and clears only unread and fresh on the matching articles.
 */
#include "data/records/LiveArticleRegistry.h"

#include "data/reader/ReaderConstants.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/NotificationCenter.h"

namespace tavik {

namespace {

const QString kReadingList = QStringLiteral("user/-/state/com.google/reading-list");
const QString kReadingListUnread
    = QStringLiteral("user/-/state/com.google/reading-list?xt=user/-/state/com.google/read");

} // namespace

bool markAllAsReadClears(const QString &articleSourceID, const QString &markedStreamId)
{
    if (markedStreamId.isEmpty())
        return false;
    return articleSourceID == markedStreamId || markedStreamId == kReadingList
        || markedStreamId == kReadingListUnread;
}

LiveArticleRegistry &LiveArticleRegistry::instance()
{
    // Allocated once and never deleted, so no static destructor runs at exit; since C++11 the
    // initialisation of a function-local static is thread-safe.
    static LiveArticleRegistry *registry = new LiveArticleRegistry;
    return *registry;
}

LiveArticleRegistry::LiveArticleRegistry()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The observer lambdas capture this, and the never-deleted instance keeps it pointing at a
    // live object.
    center.addObserver(QStringLiteral("updatedArticleWithID"), QVariant(),
                       [this](const Notification &n) { handleUpdateOnArticle(n); });
    center.addObserver(QStringLiteral("markedAllAsReadNotification"), QVariant(),
                       [this](const Notification &n) { handleMarkAllAsRead(n); });
}

void LiveArticleRegistry::rekey(const Article *article, const std::weak_ptr<Article> &handle,
                                const QString &oldPostID, const QString &newPostID)
{
    std::lock_guard lock(m_mutex);
    if (!oldPostID.isEmpty()) {
        auto it = m_byPostID.find(oldPostID);
        if (it != m_byPostID.end()) {
            // Entries are matched by address, which works even when the handle can no longer be
            // locked, as when forget() runs for a dying article.
            it->removeIf([article](const Entry &entry) { return entry.article == article; });
            // Dropping an emptied key keeps the hash from filling with ids that no article holds.
            if (it->isEmpty())
                m_byPostID.erase(it);
        }
    }
    if (!newPostID.isEmpty())
        m_byPostID[newPostID].append(Entry { article, handle });
}

void LiveArticleRegistry::forget(const Article *article, const QString &postID)
{
    // With an empty new id nothing is added, so the empty handle is never stored.
    rekey(article, {}, postID, QString());
}

QList<ArticlePtr> LiveArticleRegistry::liveArticles(const QString &postID) const
{
    std::lock_guard lock(m_mutex);
    return liveArticlesLocked(postID);
}

qsizetype LiveArticleRegistry::entryCount(const QString &postID) const
{
    std::lock_guard lock(m_mutex);
    // Counts expired entries too; an unknown id gives an empty list and 0.
    return m_byPostID.value(postID).size();
}

// The caller must hold m_mutex.
QList<ArticlePtr> LiveArticleRegistry::liveArticlesLocked(const QString &postID) const
{
    QList<ArticlePtr> articles;
    for (const Entry &entry : m_byPostID.value(postID)) {
        // An article whose last owner is letting go is no longer live.
        if (ArticlePtr article = entry.handle.lock())
            articles.append(std::move(article));
    }
    return articles;
}

QList<ArticlePtr> LiveArticleRegistry::allLiveArticles() const
{
    std::lock_guard lock(m_mutex);
    QList<ArticlePtr> articles;
    for (const QList<Entry> &entries : m_byPostID) {
        for (const Entry &entry : entries) {
            if (ArticlePtr article = entry.handle.lock())
                articles.append(std::move(article));
        }
    }
    return articles;
}

// The pointers collected here may be the last ones; they are released after
// the lock is gone, because a dying article takes the lock to leave.
void LiveArticleRegistry::handleUpdateOnArticle(const Notification &notification)
{
    const QString itemId = notification.object.toString();
    if (itemId.isEmpty())
        return;
    // Articles are keyed by the prefixed id, so the bare id from the notification needs
    // kItemIdPrefix first.
    const QString postID = kItemIdPrefix + itemId;
    const QList<ArticlePtr> articles = liveArticles(postID);
    if (articles.isEmpty())
        return;

    // Runs after liveArticles() has released the lock. LIMIT 1 gives at most one row, and with no
    // row the articles stay as they were.
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT unread, favored, shared, broadcastFriends, fresh, like, isLink, "
                       "isPost FROM articles WHERE postID = ? LIMIT 1"),
        { postID });
    for (const EGODatabaseRow &row : result) {
        for (const ArticlePtr &article : articles) {
            // The article may have taken another id since it was looked up.
            if (article->postID() != postID)
                continue;
            article->setUnread(row.boolForColumn(QStringLiteral("unread")));
            article->setFavored(row.boolForColumn(QStringLiteral("favored")));
            article->setShared(row.boolForColumn(QStringLiteral("shared")));
            article->setBroadcastFriends(row.boolForColumn(QStringLiteral("broadcastFriends")));
            article->setFresh(row.boolForColumn(QStringLiteral("fresh")));
            article->setLike(row.boolForColumn(QStringLiteral("like")));
            article->setIsLink(row.boolForColumn(QStringLiteral("isLink")));
            article->setIsPost(row.boolForColumn(QStringLiteral("isPost")));
        }
    }
}

void LiveArticleRegistry::handleMarkAllAsRead(const Notification &notification)
{
    const QString streamId = notification.userInfo.value(QStringLiteral("feedID")).toString();
    if (streamId.isEmpty())
        return;
    // The snapshot from allLiveArticles() holds strong pointers while the setters run outside the
    // lock.
    for (const ArticlePtr &article : allLiveArticles()) {
        if (markAllAsReadClears(article->sourceID(), streamId)) {
            article->setUnread(false);
            article->setFresh(false);
        }
    }
}

} // namespace tavik
