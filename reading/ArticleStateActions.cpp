#include "reading/ArticleStateActions.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderConstants.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>

namespace tavik {

ArticleStateActions::ArticleStateActions(std::shared_ptr<GoogleConnector> connector)
    : m_connector(std::move(connector))
{ }

void ArticleStateActions::setReadStateForArticle(const ArticlePtr &article, bool unread)
{
    if (!article)
        return;
    SQLiteWrapper::sharedManager().executeUpdate(
        QStringLiteral("UPDATE articles SET unread = ? where postID = ?"),
        { unread, article->postID() });
}

void ArticleStateActions::setArtRead(const ArticlePtr &article)
{
    if (!article)
        return;
    article->setUnread(false);
    article->setLastLocalUpdate(QDateTime::currentDateTimeUtc());
}

QString ArticleStateActions::shortItemId(const QString &postID)
{
    QString id = postID;
    if (!id.isEmpty())
        id.remove(kItemIdPrefix, Qt::CaseInsensitive);
    return id;
}

void ArticleStateActions::markItemAsRead(const ArticlePtr &article)
{
    if (!article)
        return;
    setReadStateForArticle(article, false);
    const QString postID = article->postID();
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("updatedArticleWithID"),
        postID.isNull() ? QVariant() : QVariant(shortItemId(postID)));
    // The undo entry and the badge correction join here, in that order, with
    // the article-state actions.
    m_connector->setRead(article);
}

void ArticleStateActions::markItemAsClicked(const ArticlePtr &article)
{
    if (article)
        m_connector->setClicked(article);
}

} // namespace tavik
