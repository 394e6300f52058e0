#pragma once

#include <QString>

namespace tavik {

class UserDefaults;

// The ORDER BY of the list's statements, from a closed table keyed by the
// list's sort key. Every order ends with postID, which is unique, in the same
// direction: rows with equal sort values then have one fixed order, which is
// what lets a next page continue after the last row read.
struct SortClause
{
    // The table's text, as the statements have always carried it.
    QString text;
    // The column it orders by ("updated" sorts by "published").
    QString column;
    bool ascending = false;

    // text followed by the postID tie-breaker.
    QString orderBy() const;

    bool operator==(const SortClause &) const = default;

    // Without a sort key: by date, ascending only when `sortByDateAscending`.
    // Any key outside the table, "unread" included, sorts by unread.
    static SortClause forKey(bool hasSortKey, const QString &key, bool ascending,
                             bool sortByDateAscending);
    // From "arttablesort", "arttablesortasc" and "articlestablesortbydateasc".
    static SortClause fromDefaults(const UserDefaults &defaults);
};

// The unread filter of the statements that have a filter slot: only unread
// rows while "showonlyunread" is on.
QString unreadFilter(bool showOnlyUnread);
QString unreadFilterFromDefaults(const UserDefaults &defaults);

} // namespace tavik
