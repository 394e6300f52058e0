#include "sync/LocalUnreadQueries.h"

#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"

namespace tavik {

namespace {

ArticlePtr articleFromRow(const EGODatabaseRow &row)
{
    ArticlePtr article = Article::create();
    const auto flag = [&row](const char *column) {
        return row.boolForColumn(QLatin1String(column));
    };
    const auto text = [&row](const char *column) {
        return row.stringForColumn(QLatin1String(column));
    };
    article->setUnread(flag("unread"));
    article->setFavored(flag("favored"));
    article->setShared(flag("shared"));
    article->setFresh(flag("fresh"));
    article->setLike(flag("like"));
    article->setHasEnclosures(flag("hasEnclosures"));
    article->setLastLocalUpdate(row.dateForColumn(QStringLiteral("lastLocalUpdate")));
    article->setPublished(row.dateForColumn(QStringLiteral("published")));
    article->setUpdated(row.dateForColumn(QStringLiteral("updated")));
    article->setSubscriptionID(text("subscriptionID"));
    article->setAuthor(text("author"));
    article->setFeed(text("feed"));
    article->setFeedID(text("feedID"));
    article->setPostID(text("postID"));
    article->setSourceID(text("sourceID"));
    article->setTitle(text("title"));
    article->setSummary(text("summary"));
    article->setContent(text("content"));
    article->setLinkurl(text("linkurl"));
    article->setContid(text("contid"));
    article->setShockwaveEncl(text("shockwaveEncl"));
    return article;
}

} // namespace

int LocalUnreadQueries::getUnreadCountFromDB()
{
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("select count(1) as unreadcount from articles where unread = 1"));
    if (result.count() == 0)
        return 0;
    const int count = result.rowAtIndex(0).intForColumn(QStringLiteral("unreadcount"));
    if (count > 0)
        UserDefaults::standardUserDefaults().setInteger(QStringLiteral("dbUnreadCount"), count);
    return count;
}

QList<ArticlePtr> LocalUnreadQueries::getLatestUnreadFromDB()
{
    // The unread filter comes after the limit on purpose: the list shows what
    // is unread among the newest, not the newest of what is unread.
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT * FROM articles ORDER BY published DESC LIMIT %1").arg(LatestLimit));
    QList<ArticlePtr> latest;
    for (const EGODatabaseRow &row : result) {
        if (row.boolForColumn(QStringLiteral("unread")))
            latest.append(articleFromRow(row));
    }
    return latest;
}

} // namespace tavik
