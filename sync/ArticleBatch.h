#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QMetaType>
#include <QVariantMap>

namespace tavik {

// The user info of "addedNewArticles" and "addedNewArticlesOnStartup":
// {"articles": the list of new articles}.
class ArticleBatch
{
public:
    ArticleBatch() = delete;
    static QVariantMap userInfo(const QList<ArticlePtr> &articles);
    // Empty when the user info carries no such list.
    static QList<ArticlePtr> articles(const QVariantMap &userInfo);
};

} // namespace tavik

Q_DECLARE_METATYPE(QList<tavik::ArticlePtr>)
