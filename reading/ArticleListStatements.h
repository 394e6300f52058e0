#pragma once

#include "reading/SortClause.h"
#include "reading/StreamKind.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tavik {

class EGODatabaseRawRow;
class EGODatabaseRow;

// Where the last page a list read ended: the sort value of its last row as
// that row was loaded (null for NULL) and the row's postID. A next page lists
// the rows that come after it in (sort column, postID) order, so rows that
// change or leave the list meanwhile (an article read while only unread ones
// are listed) move nothing under the position.
struct PageCursor
{
    bool valid = false;
    QVariant sortValue; // null for NULL
    QString postID;

    bool operator==(const PageCursor &) const = default;

    // The cursor after `row`, a row of a page statement ordered by `sort`.
    static PageCursor afterRow(const EGODatabaseRow &row, const SortClause &sort);
    static PageCursor afterRow(const EGODatabaseRawRow &row, const SortClause &sort);
};

// One statement with its bound parameters.
struct ListStatement
{
    QString sql;
    QVariantList parameters;
};

// The list's statements. Every text comes from closed tables: the statement of
// the stream kind, the filter, the sort clause and the position condition;
// the stream id and the cursor's values are always bound. Each statement also
// selects quote(<sort column>) as "sortKeyQuoted", the exact sort value of the
// row, which the row's text cannot tell (NULL reads as "").
namespace ArticleListStatements {

constexpr int PageSize = 25;
inline const QString SortKeyColumn = QStringLiteral("sortKeyQuoted");

// Three differences between first and next pages are kept: from the second
// page on, a folder also lists friends' shared items from its feeds; people
// you follow honours the unread filter only on the first page, commented items
// only from the second page on.
ListStatement firstPage(StreamKind kind, const QString &streamId, const SortClause &sort,
                        const QString &filter);
// A next page: its statement and, where the rows after the position run into
// the NULL sort values (after the last value of a descending list, or past the
// NULLs at the head of an ascending one), the statement of that second region
// from its start, for the rows the first leaves short of a page. Each region's
// position is then a plain range on the sort column, which an index serves.
struct NextPage
{
    ListStatement statement;
    bool hasContinuation = false;
    ListStatement continuation;
};

// Without a valid cursor, the rows from the start of the list in the next
// page's statement.
NextPage nextPage(StreamKind kind, const QString &streamId, const SortClause &sort,
                  const QString &filter, const PageCursor &cursor);

} // namespace ArticleListStatements

} // namespace tavik
