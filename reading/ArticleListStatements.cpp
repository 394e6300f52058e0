#include "reading/ArticleListStatements.h"

#include "data/store/EGODatabaseRawRow.h"
#include "data/store/EGODatabaseRow.h"

#include <QByteArray>
#include <iterator>

namespace tavik {

namespace {

// One stream kind's statement on one kind of page. The slots ("%@") take, in
// order: the sort key column, the filter when `hasFilter`, the position
// condition on next pages, the order.
struct StatementRow
{
    const char *text;
    bool hasFilter;
    int streamBinds;
};

struct KindRow
{
    StatementRow firstPage;
    StatementRow nextPage;
};

// Indexed by StreamKind - 1.
constexpr KindRow KindTable[] = {
    // tag
    { { "SELECT *%@ FROM articles WHERE postID  IN (SELECT postID FROM tagIDs where tagID = ?)  "
        " %@ ORDER BY  %@ LIMIT 25",
        true, 1 },
      { "SELECT *%@ FROM articles WHERE postID  IN (SELECT postID FROM tagIDs where tagID = ?)  "
        " %@%@ ORDER BY  %@ LIMIT 25",
        true, 1 } },
    // folder
    { { "SELECT *%@ FROM articles WHERE ((sourceID  IN (SELECT sourceID FROM folderIDs where "
        "folderID = ?)) OR (postID IN (SELECT postID FROM tagIDs where tagID = ?)))    %@  ORDER "
        "BY  %@ LIMIT 25",
        true, 2 },
      { "SELECT *%@ FROM articles WHERE ((sourceID  IN (SELECT sourceID FROM folderIDs where "
        "folderID = ?)) OR (foreignbroadcast  IN (SELECT sourceID FROM folderIDs where folderID = "
        "?)) OR (postID IN (SELECT postID FROM tagIDs where tagID = ?)))   %@%@  ORDER BY  %@ "
        "LIMIT 25",
        true, 3 } },
    // all items
    { { "SELECT *%@ FROM articles  WHERE isLink = 0 AND isPost = 0   %@ ORDER BY  %@ LIMIT 25",
        true, 0 },
      { "SELECT *%@ FROM articles  WHERE isLink = 0 AND isPost = 0  %@%@  ORDER BY  %@ LIMIT 25",
        true, 0 } },
    // unread items
    { { "SELECT *%@ FROM articles WHERE unread = 1  AND isLink = 0 AND isPost = 0   %@ ORDER BY "
        " %@ LIMIT 25",
        true, 0 },
      { "SELECT *%@ FROM articles WHERE unread = 1  AND isLink = 0 AND isPost = 0  %@%@ ORDER BY "
        " %@ LIMIT 25",
        true, 0 } },
    // starred
    { { "SELECT *%@ FROM articles WHERE favored = 1 ORDER BY  %@ LIMIT 25", false, 0 },
      { "SELECT *%@ FROM articles WHERE favored = 1 %@ ORDER BY  %@ LIMIT 25", false, 0 } },
    // liked
    { { "SELECT *%@ FROM articles WHERE like = 1 ORDER BY  %@ LIMIT 25", false, 0 },
      { "SELECT *%@ FROM articles WHERE like = 1 %@ ORDER BY  %@ LIMIT 25", false, 0 } },
    // own shared
    { { "SELECT *%@ FROM articles WHERE shared = 1 ORDER BY  %@ LIMIT 25", false, 0 },
      { "SELECT *%@ FROM articles WHERE shared = 1%@ ORDER BY  %@ LIMIT 25", false, 0 } },
    // people you follow
    { { "SELECT *%@ FROM articles WHERE broadcastFriends = 1   AND isLink = 0 AND isPost = 0 %@ "
        "ORDER BY  %@ LIMIT 25",
        true, 0 },
      { "SELECT *%@ FROM articles WHERE broadcastFriends = 1  AND isLink = 0 AND isPost = 0 %@ "
        "ORDER BY  %@ LIMIT 25",
        false, 0 } },
    // one friend
    { { "SELECT *%@ FROM articles WHERE broadcastFriends = 1   AND isLink = 0 AND isPost = 0 AND "
        "foreignbroadcast = ?  ORDER BY  %@ LIMIT 25",
        false, 1 },
      { "SELECT *%@ FROM articles WHERE broadcastFriends = 1  AND isLink = 0 AND isPost = 0 AND "
        "foreignbroadcast = ? %@ ORDER BY  %@ LIMIT 25",
        false, 1 } },
    // commented
    { { "SELECT *%@ FROM articles WHERE commentscount > 0    ORDER BY  %@ LIMIT 25", false, 0 },
      { "SELECT *%@ FROM articles WHERE commentscount > 0  %@%@ ORDER BY  %@ LIMIT 25", true, 0 } },
    // own notes
    { { "SELECT *%@ FROM articles WHERE (isLink = 1 OR isPost = 1)   ORDER BY  %@ LIMIT 25", false,
        0 },
      { "SELECT *%@ FROM articles WHERE (isLink = 1 OR isPost = 1)  %@ ORDER BY  %@ LIMIT 25",
        false, 0 } },
    // recommended
    { { "SELECT *%@ FROM memdb.recommarticles WHERE  recommendation = 1   ORDER BY  %@ LIMIT 25",
        false, 0 },
      { "SELECT *%@ FROM memdb.recommarticles WHERE  recommendation = 1  %@ ORDER BY  %@ LIMIT 25",
        false, 0 } },
    // single feed
    { { "SELECT *%@ FROM articles WHERE sourceID = ?  %@ ORDER BY  %@ LIMIT 25", true, 1 },
      { "SELECT *%@ FROM articles WHERE sourceID = ?   %@%@ ORDER BY  %@ LIMIT 25", true, 1 } },
};

static_assert(std::size(KindTable) == int(StreamKind::SingleFeed));

// Where a next page starts, by direction and by whether the cursor's sort
// value was NULL. SQLite orders NULL before every value, so ascending lists
// hold NULLs first and descending ones last. "%c" is the sort column.
struct PositionRow
{
    const char *text;
    bool bindsValue; // the value twice, before the postID
    // The region that follows in list order, from its start; null when none.
    const char *continuation;
};

constexpr PositionRow AscendingAfterValue { " AND (%c >= ? AND (%c > ? OR postID > ?))", true,
                                            nullptr };
constexpr PositionRow AscendingAfterNull { " AND (%c IS NULL AND postID > ?)", false,
                                           " AND %c IS NOT NULL" };
constexpr PositionRow DescendingAfterValue { " AND (%c <= ? AND (%c < ? OR postID < ?))", true,
                                             " AND %c IS NULL" };
constexpr PositionRow DescendingAfterNull { " AND (%c IS NULL AND postID < ?)", false, nullptr };

// Fills the "%@" slots of `text` in order; every piece comes from the tables
// above or from the sort table.
QString fill(const char *text, const QStringList &pieces)
{
    const QString pattern = QString::fromLatin1(text);
    QString out;
    out.reserve(pattern.size() + 64);
    qsizetype from = 0;
    qsizetype piece = 0;
    for (qsizetype at = pattern.indexOf(QLatin1String("%@")); at >= 0;
         at = pattern.indexOf(QLatin1String("%@"), from)) {
        out += QStringView(pattern).mid(from, at - from);
        out += pieces.value(piece++);
        from = at + 2;
    }
    out += QStringView(pattern).mid(from);
    return out;
}

QString sortKeySelection(const SortClause &sort)
{
    return QStringLiteral(", quote(%1) AS %2")
        .arg(sort.column, ArticleListStatements::SortKeyColumn);
}

ListStatement build(const StatementRow &row, const QString &streamId, const SortClause &sort,
                    const QString &filter, const QString *position,
                    const QVariantList &positionParameters)
{
    QStringList pieces { sortKeySelection(sort) };
    if (row.hasFilter)
        pieces.append(filter);
    if (position)
        pieces.append(*position);
    pieces.append(sort.orderBy());
    ListStatement statement { fill(row.text, pieces), {} };
    for (int i = 0; i < row.streamBinds; ++i)
        statement.parameters.append(streamId);
    statement.parameters += positionParameters;
    return statement;
}

const KindRow &kindRow(StreamKind kind)
{
    return KindTable[int(kind) - 1];
}

// The value of quote(): NULL, a number, a quoted text or a blob literal.
template<class Row>
QVariant quotedValue(const QString &quoted, const Row &row, const QString &column)
{
    if (quoted.isEmpty() || quoted == QLatin1String("NULL"))
        return QVariant();
    if (quoted.startsWith(QLatin1Char('\''))) {
        // The text itself, exactly as stored; never a null string, which
        // would be bound as NULL.
        const QString text = row.stringForColumn(column);
        return text.isNull() ? QString(QLatin1String("")) : text;
    }
    if (quoted.startsWith(QLatin1String("X'")))
        return QByteArray::fromHex(quoted.mid(2, quoted.size() - 3).toLatin1());
    bool ok = false;
    const qint64 integer = quoted.toLongLong(&ok);
    if (ok)
        return integer;
    // quote() writes a real with as many digits as it takes to read it back
    // exactly.
    return quoted.toDouble();
}

template<class Row> PageCursor cursorAfter(const Row &row, const SortClause &sort)
{
    const QString quoted = row.stringForColumn(ArticleListStatements::SortKeyColumn);
    return PageCursor { true, quotedValue(quoted, row, sort.column),
                        row.stringForColumn(QStringLiteral("postID")) };
}

} // namespace

PageCursor PageCursor::afterRow(const EGODatabaseRow &row, const SortClause &sort)
{
    return cursorAfter(row, sort);
}

PageCursor PageCursor::afterRow(const EGODatabaseRawRow &row, const SortClause &sort)
{
    return cursorAfter(row, sort);
}

namespace ArticleListStatements {

ListStatement firstPage(StreamKind kind, const QString &streamId, const SortClause &sort,
                        const QString &filter)
{
    return build(kindRow(kind).firstPage, streamId, sort, filter, nullptr, {});
}

NextPage nextPage(StreamKind kind, const QString &streamId, const SortClause &sort,
                  const QString &filter, const PageCursor &cursor)
{
    const StatementRow &statementRow = kindRow(kind).nextPage;
    NextPage page;
    if (!cursor.valid) {
        const QString none;
        page.statement = build(statementRow, streamId, sort, filter, &none, {});
        return page;
    }
    const bool isNull = cursor.sortValue.isNull();
    const PositionRow &row = sort.ascending ? (isNull ? AscendingAfterNull : AscendingAfterValue)
                                            : (isNull ? DescendingAfterNull : DescendingAfterValue);
    const QString position
        = QString::fromLatin1(row.text).replace(QLatin1String("%c"), sort.column);
    QVariantList parameters;
    if (row.bindsValue)
        parameters << cursor.sortValue << cursor.sortValue;
    parameters << cursor.postID;
    page.statement = build(statementRow, streamId, sort, filter, &position, parameters);
    if (row.continuation) {
        const QString rest
            = QString::fromLatin1(row.continuation).replace(QLatin1String("%c"), sort.column);
        page.hasContinuation = true;
        page.continuation = build(statementRow, streamId, sort, filter, &rest, {});
    }
    return page;
}

} // namespace ArticleListStatements

} // namespace tavik
