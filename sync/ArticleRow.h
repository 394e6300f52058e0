#pragma once

#include "data/records/Article.h"

#include <QDateTime>
#include <QVariantList>

namespace tavik {

// The article row of the store: which value of an Article goes into which
// column.
class ArticleRow
{
public:
    ArticleRow() = delete;

    enum class Store {
        Articles, // `articles`, 30 columns
        Recommendations, // `memdb.recommarticles`, 30 columns, INSERT OR IGNORE
        FriendsShares, // `articles`, 29 columns: `recommendation` keeps its default
    };

    static QString statement(Store store);

    // Writes the "" defaults of the absent texts back into the article, so
    // that the articles handed on carry "" and not nothing.
    static void fillEmptyDefaults(Article &article);

    // The values in column order; `dateOverride` (when valid) stands for both
    // `published` and `updated`.
    static QVariantList values(const Article &article, Store store,
                               const QDateTime &dateOverride = {});

    // The date of the item's `articleIDs` row (its microsecond time stamp),
    // invalid when the store has no such row. The last row wins.
    static QDateTime idRowDate(const QString &atomicID);
};

} // namespace tavik
