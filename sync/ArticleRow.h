#pragma once

#include "data/records/Article.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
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

    // The dates of the items' `articleIDs` rows (their microsecond time
    // stamps) by atomic id, in one statement; an id without a row is absent.
    static QHash<QString, QDateTime> idRowDates(const QStringList &atomicIDs);

    // The items of `articles` (their post ids in `postIDs`) still friends'
    // shares that the store holds as such take the share's author (who
    // shared it) and `subscriptionID` (the friends' stream), which only the
    // friends' reply tells: an items reply of the same item, whether it came
    // before or after the share's, leaves it a share. One statement.
    static void keepFriendsShares(const QList<ArticlePtr> &articles, const QStringList &postIDs);

    // "?,?,...,?": `count` (at least one) bound parameters.
    static QString placeholders(qsizetype count);
};

} // namespace tavik
