#include "reading/ArticleRows.h"

#include "data/store/EGODatabaseRawRow.h"
#include "data/store/EGODatabaseResult.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/PropertyList.h"
#include "platform/StringValues.h"
#include "reading/PhotoLinks.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavik {

namespace {

// An enclosure dictionary as the store keeps it, or nothing when the column is
// not one.
std::optional<QMap<QString, QString>> enclosuresFromColumn(const QString &column)
{
    if (column.size() < 4)
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::read(column.toUtf8());
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QMap<QString, QString> enclosures;
    const QVariantMap map = value->toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        enclosures.insert(it.key(), it.value().toString());
    return enclosures;
}

// The columns an article takes, looked up once per page.
enum Field {
    Unread,
    Favored,
    Shared,
    Fresh,
    Like,
    HasEnclosures,
    LastLocalUpdate,
    Published,
    Updated,
    SubscriptionID,
    Author,
    Feed,
    FeedID,
    SourceID,
    Title,
    Summary,
    Content,
    Linkurl,
    Contid,
    ShockwaveEncl,
    Enclosures,
    PostID,
    FieldCount
};

constexpr const char *FieldColumns[FieldCount] = {
    "unread",          "favored",       "shared",     "fresh",          "like",    "hasEnclosures",
    "lastLocalUpdate", "published",     "updated",    "subscriptionID", "author",  "feed",
    "feedID",          "sourceID",      "title",      "summary",        "content", "linkurl",
    "contid",          "shockwaveEncl", "enclosures", "postID",
};

struct ArticleColumns
{
    template<class Row> explicit ArticleColumns(const Row &row)
    {
        for (int field = 0; field < FieldCount; ++field)
            index[field] = row.columnIndexForName(QLatin1String(FieldColumns[field]));
    }
    bool named(Field field) const { return index[field] != EGODatabaseRow::NotFound; }
    // The column as EGODatabaseRow reads it: NULL, or a column the query did
    // not name, as "".
    template<class Row> QString text(const Row &row, Field field) const
    {
        return named(field) ? row.stringForColumnIndex(index[field]) : QStringLiteral("");
    }

    int index[FieldCount];
};

bool isFlag(Field field)
{
    return field <= HasEnclosures;
}
bool isDate(Field field)
{
    return field >= LastLocalUpdate && field <= Updated;
}
bool isBody(Field field)
{
    return field == Summary || field == Content;
}

// A flag or date column's text, read without a copy where it is short and
// ASCII (as numbers are), the same as the text EGODatabaseRow would make.
template<class Read> auto readShort(QByteArrayView utf8, Read read)
{
    char16_t wide[64];
    if (utf8.size() > qsizetype(std::size(wide)))
        return read(QString::fromUtf8(utf8.data(), utf8.size()));
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (uchar(utf8[i]) >= 0x80)
            return read(QString::fromUtf8(utf8.data(), utf8.size()));
        wide[i] = char16_t(uchar(utf8[i]));
    }
    return read(QStringView(wide, utf8.size()));
}

bool flagFromText(QStringView text)
{
    return StringValues::intValue(text) != 0;
}

// The article of a row: `row` answers text(field), flag(field) and
// date(field), and sets the bodies with setBodies(article).
template<class Row> ArticlePtr buildArticle(const Row &row)
{
    ArticlePtr article = Article::create();
    article->setUnread(row.flag(Unread));
    article->setFavored(row.flag(Favored));
    article->setShared(row.flag(Shared));
    article->setFresh(row.flag(Fresh));
    article->setLike(row.flag(Like));
    article->setHasEnclosures(row.flag(HasEnclosures));
    article->setLastLocalUpdate(row.date(LastLocalUpdate));
    article->setPublished(row.date(Published));
    article->setUpdated(row.date(Updated));
    article->setSubscriptionID(row.text(SubscriptionID));
    article->setAuthor(row.text(Author));
    article->setFeed(row.text(Feed));
    article->setFeedID(row.text(FeedID));
    article->setSourceID(row.text(SourceID));
    article->setTitle(row.text(Title));
    row.setBodies(*article);
    article->setLinkurl(row.text(Linkurl));
    article->setContid(row.text(Contid));
    article->setShockwaveEncl(row.text(ShockwaveEncl));
    if (auto enclosures = enclosuresFromColumn(row.text(Enclosures)))
        article->setEnclosures(std::make_shared<ArticleEnclosures>(std::move(*enclosures)));
    // Last: the postID makes the article live for its item, once it is whole.
    article->setPostID(row.text(PostID));
    return article;
}

// A row of a result, read by column name as EGODatabaseRow reads it.
struct ResultRow
{
    const EGODatabaseRow &row;
    ArticleColumns columns { row };

    QString text(Field field) const { return columns.text(row, field); }
    bool flag(Field field) const { return flagFromText(text(field)); }
    // An invalid date for a column the query did not name.
    QDateTime date(Field field) const
    {
        return columns.named(field) ? EGODatabaseRow::dateFromText(text(field)) : QDateTime();
    }
    void setBodies(Article &article) const
    {
        article.setSummary(text(Summary));
        article.setContent(text(Content));
    }
};

// What a page keeps of a row while the statement runs: the texts, flags and
// dates, the bodies in UTF-8 ("" for NULL), and the cursor after the row.
struct KeptRow
{
    KeptRow(const EGODatabaseRawRow &row, const ArticleColumns &columns, const SortClause &sort)
        : cursor(PageCursor::afterRow(row, sort))
    {
        for (int each = 0; each < FieldCount; ++each) {
            const Field field = Field(each);
            const QByteArrayView bytes = columns.named(field)
                ? row.utf8ForColumnIndex(columns.index[field])
                : QByteArrayView();
            // NULL, and a column the query did not name, read as "".
            const QByteArrayView utf8 = bytes.data() ? bytes : QByteArrayView("");
            if (isFlag(field))
                flags[field] = readShort(utf8, flagFromText);
            else if (isDate(field))
                dates[field - LastLocalUpdate] = columns.named(field)
                    ? readShort(utf8, EGODatabaseRow::dateFromText)
                    : QDateTime();
            else if (isBody(field))
                (field == Summary ? summary : content) = QByteArray(utf8.data(), utf8.size());
            else
                texts[field] = QString::fromUtf8(utf8.data(), utf8.size());
        }
    }

    const QString &text(Field field) const { return texts[field]; }
    bool flag(Field field) const { return flags[field]; }
    const QDateTime &date(Field field) const { return dates[field - LastLocalUpdate]; }
    void setBodies(Article &article) const
    {
        article.setSummaryUtf8(summary);
        article.setContentUtf8(content);
    }

    QString texts[FieldCount];
    bool flags[HasEnclosures + 1] = {};
    QDateTime dates[Updated - LastLocalUpdate + 1];
    QByteArray summary;
    QByteArray content;
    PageCursor cursor;
};

} // namespace

namespace ArticleRows {

ArticlePtr articleFromRow(const EGODatabaseRow &row)
{
    return buildArticle(ResultRow { row });
}

ArticlePage readPage(const EGODatabaseResult &result, const SortClause &sort,
                     const PhotoLinks &photoLinks, qsizetype limit)
{
    const qsizetype count = limit < 0 ? result.count() : std::min(limit, result.count());
    ArticlePage page;
    page.articles.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        ArticlePtr article = articleFromRow(result.rows().at(i));
        photoLinks.addTo(*article);
        page.articles.append(std::move(article));
    }
    if (count > 0)
        page.cursor = PageCursor::afterRow(result.rowAtIndex(count - 1), sort);
    return page;
}

// The rows straight from the statement: the bodies stay UTF-8 in the articles
// until read, and the photo-link scan looks at the bytes. The articles are
// made once the statement has let go of the connection.
ArticlePage runPage(const ListStatement &statement, const SortClause &sort,
                    const PhotoLinks &photoLinks, qsizetype limit = -1)
{
    std::optional<ArticleColumns> columns;
    std::vector<KeptRow> rows;
    SQLiteWrapper::sharedManager().executeQueryRows(
        statement.sql, statement.parameters, [&](const EGODatabaseRawRow &row) {
            if (limit >= 0 && qsizetype(rows.size()) >= limit)
                return;
            if (!columns)
                columns.emplace(row);
            rows.emplace_back(row, *columns, sort);
        });
    ArticlePage page;
    page.articles.reserve(qsizetype(rows.size()));
    for (const KeptRow &row : rows) {
        ArticlePtr article = buildArticle(row);
        QList<PhotoLinks::Enclosure> found = photoLinks.enclosuresInUtf8(row.content);
        found += photoLinks.enclosuresInUtf8(row.summary);
        PhotoLinks::addFound(*article, found);
        page.articles.append(std::move(article));
    }
    if (!rows.empty())
        page.cursor = rows.back().cursor;
    return page;
}

ArticlePage runFirstPage(const ListStatement &statement, const SortClause &sort,
                         const PhotoLinks &photoLinks)
{
    return runPage(statement, sort, photoLinks);
}

ArticlePage runNextPage(const ArticleListStatements::NextPage &next, const SortClause &sort,
                        const PhotoLinks &photoLinks)
{
    ArticlePage page = runFirstPage(next.statement, sort, photoLinks);
    const qsizetype missing = ArticleListStatements::PageSize - page.articles.size();
    if (!next.hasContinuation || missing <= 0)
        return page;
    const ArticlePage rest = runPage(next.continuation, sort, photoLinks, missing);
    page.articles += rest.articles;
    if (rest.cursor.valid)
        page.cursor = rest.cursor;
    return page;
}

} // namespace ArticleRows

} // namespace tavik
