#pragma once

#include "data/records/Article.h"

#include <QList>

namespace tavik {

// The visible article list as the engine needs it. Main thread only: the
// engine hops before calling.
class ArticleListPort
{
public:
    virtual ~ArticleListPort() = default;

    // Whether a list controller exists at all (none before the window).
    virtual bool hasController() const = 0;
    // The articles of the list, in their arranged order.
    virtual QList<ArticlePtr> content() const = 0;
    // The first selected article, or null.
    virtual ArticlePtr firstSelection() const = 0;
    virtual void removeObject(const ArticlePtr &article) = 0;
    virtual void addObjectsToArticlesArrayController(const QList<ArticlePtr> &articles) = 0;
    // Scrolls the row of the first selection into view.
    virtual void scrollToSelection() = 0;
};

} // namespace tavik
