/*
 * Packs a list of new articles into a notification's user-info map under "articles" and reads the
 * list back.
 */
#include "sync/ArticleBatch.h"

namespace tavik {

QVariantMap ArticleBatch::userInfo(const QList<ArticlePtr> &articles)
{
    return { { QStringLiteral("articles"), QVariant::fromValue(articles) } };
}

QList<ArticlePtr> ArticleBatch::articles(const QVariantMap &userInfo)
{
    return userInfo.value(QStringLiteral("articles")).value<QList<ArticlePtr>>();
}

} // namespace tavik
