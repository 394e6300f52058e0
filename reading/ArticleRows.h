#pragma once

#include "data/records/Article.h"
#include "reading/ArticleListStatements.h"

#include <QList>

namespace tavik {

class EGODatabaseResult;
class EGODatabaseRow;
class PhotoLinks;

// One page of the list as read from the store.
struct ArticlePage
{
    QList<ArticlePtr> articles; // in row order
    PageCursor cursor; // after the last row; invalid for an empty page
};

namespace ArticleRows {

// A new live Article from an article row: flags, dates and texts by column
// name, and the enclosures when the column holds a property list of at least
// four characters. isLink, isPost, broadcastFriends, foreignbroadcast,
// labels, comments and annotations are not copied.
ArticlePtr articleFromRow(const EGODatabaseRow &row);

// Every row of a page statement as an Article with its photo-link enclosures,
// and the cursor after the last row.
ArticlePage readPage(const EGODatabaseResult &result, const SortClause &sort,
                     const PhotoLinks &photoLinks);

} // namespace ArticleRows

} // namespace tavik
