#pragma once

#include "data/records/Article.h"

#include <QString>
#include <memory>

namespace tavik {

class GoogleConnector;

// The read marking of the shown article: the flag in memory on the main
// thread, then on a worker the store row, the announcement that makes every
// live copy of the article re-read its flags, and the write to the service
// (which queues it for a later replay when it fails).
class ArticleStateActions
{
public:
    explicit ArticleStateActions(std::shared_ptr<GoogleConnector> connector);

    // Any thread: "UPDATE articles SET unread = ? where postID = ?". Nothing
    // for a null article.
    static void setReadStateForArticle(const ArticlePtr &article, bool unread);

    // Main thread: marks the listed article read in memory at once.
    static void setArtRead(const ArticlePtr &article);

    // Worker: the store row, "updatedArticleWithID" with the item's 16 hex
    // digits, then the service's read write. Nothing for a null article.
    void markItemAsRead(const ArticlePtr &article);
    // Worker: tells the service the article's link was followed.
    void markItemAsClicked(const ArticlePtr &article);

    // The postID without the item-id prefix (removed wherever it occurs, in
    // any case): what "updatedArticleWithID" carries.
    static QString shortItemId(const QString &postID);

private:
    std::shared_ptr<GoogleConnector> m_connector;
};

} // namespace tavik
