/*
 * Turns the list's sort settings into ORDER BY text by looking the key up in a fixed table of
 * columns and pre-written ascending and descending fragments. forKey() picks the row, clauseFrom()
 * picks the direction's text, and orderBy() appends postID in that same direction; the unread
 * filter text is built alongside from one setting.
 */
#include "reading/SortClause.h"

#include "platform/UserDefaults.h"

#include <array>

namespace tavik {

namespace {

struct SortRow
{
    const char *key;
    const char *column;
    const char *ascendingText;
    const char *descendingText;
};

// The texts keep their odd blanks: they are the statements' own.
constexpr std::array<SortRow, 8> SortTable { {
    { "feed", "feed", " feed ASC  ", " feed DESC  " },
    { "author", "author", " author ASC  ", " author DESC  " },
    { "updated", "published", " published ASC ", " published DESC " },
    { "title", "title", " title ASC  ", " title DESC  " },
    { "hasEnclosures", "hasEnclosures", " hasEnclosures ASC  ", " hasEnclosures DESC  " },
    { "like", "like", " like ASC  ", " like DESC  " },
    { "shared", "shared", " shared ASC  ", " shared DESC  " },
    { "favored", "favored", " favored ASC  ", " favored DESC  " },
} };

// Kept outside the table so that any unmatched key, "unread" among them, falls back to it.
constexpr SortRow UnreadRow { "unread", "unread", " unread ASC   ", " unread DESC   " };

SortClause clauseFrom(const SortRow &row, bool ascending)
{
    return SortClause { QString::fromLatin1(ascending ? row.ascendingText : row.descendingText),
                        QString::fromLatin1(row.column), ascending };
}

} // namespace

QString SortClause::orderBy() const
{
    // An ascending title sort yields " title ASC  , postID ASC".
    return text + (ascending ? QLatin1String(", postID ASC") : QLatin1String(", postID DESC"));
}

SortClause SortClause::forKey(bool hasSortKey, const QString &key, bool ascending,
                              bool sortByDateAscending)
{
    // Row 2 is "updated", which orders by published; its direction comes from the date setting,
    // not from `ascending`.
    if (!hasSortKey)
        return clauseFrom(SortTable[2], sortByDateAscending);
    for (const SortRow &row : SortTable) {
        if (key == QLatin1String(row.key))
            return clauseFrom(row, ascending);
    }
    return clauseFrom(UnreadRow, ascending);
}

SortClause SortClause::fromDefaults(const UserDefaults &defaults)
{
    const QVariant key = defaults.objectForKey(QStringLiteral("arttablesort"));
    // A key that is absent or stored as null counts as no key, so the date sort applies.
    return forKey(key.isValid() && !key.isNull(), key.toString(),
                  defaults.boolForKey(QStringLiteral("arttablesortasc")),
                  defaults.boolForKey(QStringLiteral("articlestablesortbydateasc")));
}

QString unreadFilter(bool showOnlyUnread)
{
    // The single blank keeps the filter slot filled when no filter applies.
    return showOnlyUnread ? QStringLiteral(" AND unread = 1 ") : QStringLiteral(" ");
}

QString unreadFilterFromDefaults(const UserDefaults &defaults)
{
    return unreadFilter(defaults.boolForKey(QStringLiteral("showonlyunread")));
}

} // namespace tavik
