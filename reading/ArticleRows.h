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

// The rows of a page statement (the first `limit` of them, all when
// negative) as Articles with their photo-link enclosures, and the cursor
// after the last row taken.
ArticlePage readPage(const EGODatabaseResult &result, const SortClause &sort,
                     const PhotoLinks &photoLinks, qsizetype limit = -1);

// Runs a first page's statement on the store. The rows are read as the
// statement steps: the articles keep their bodies as UTF-8 until someone
// reads them, and the photo-link scan looks at those bytes.
ArticlePage runFirstPage(const ListStatement &statement, const SortClause &sort,
                         const PhotoLinks &photoLinks);
// Runs a next page: its statement, then its continuation for the rows the
// statement left short of a page.
ArticlePage runNextPage(const ArticleListStatements::NextPage &page, const SortClause &sort,
                        const PhotoLinks &photoLinks);

} // namespace ArticleRows

} // namespace tavik
