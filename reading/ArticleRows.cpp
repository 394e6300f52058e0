#include "reading/ArticleRows.h"

#include "data/store/EGODatabaseResult.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/PropertyList.h"
#include "reading/PhotoLinks.h"

#include <algorithm>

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

} // namespace

namespace ArticleRows {

ArticlePtr articleFromRow(const EGODatabaseRow &row)
{
    const auto text = [&row](const char *column) {
        return row.stringForColumn(QLatin1String(column));
    };
    const auto flag = [&row](const char *column) {
        return row.boolForColumn(QLatin1String(column));
    };
    const auto date = [&row](const char *column) {
        return row.dateForColumn(QLatin1String(column));
    };
    ArticlePtr article = Article::create();
    article->setUnread(flag("unread"));
    article->setFavored(flag("favored"));
    article->setShared(flag("shared"));
    article->setFresh(flag("fresh"));
    article->setLike(flag("like"));
    article->setHasEnclosures(flag("hasEnclosures"));
    article->setLastLocalUpdate(date("lastLocalUpdate"));
    article->setPublished(date("published"));
    article->setUpdated(date("updated"));
    article->setSubscriptionID(text("subscriptionID"));
    article->setAuthor(text("author"));
    article->setFeed(text("feed"));
    article->setFeedID(text("feedID"));
    article->setSourceID(text("sourceID"));
    article->setTitle(text("title"));
    article->setSummary(text("summary"));
    article->setContent(text("content"));
    article->setLinkurl(text("linkurl"));
    article->setContid(text("contid"));
    article->setShockwaveEncl(text("shockwaveEncl"));
    if (auto enclosures = enclosuresFromColumn(text("enclosures")))
        article->setEnclosures(std::make_shared<ArticleEnclosures>(std::move(*enclosures)));
    // Last: the postID makes the article live for its item, once it is whole.
    article->setPostID(text("postID"));
    return article;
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

ArticlePage runFirstPage(const ListStatement &statement, const SortClause &sort,
                         const PhotoLinks &photoLinks)
{
    return readPage(SQLiteWrapper::sharedManager().executeQuery(statement.sql, statement.parameters),
                    sort, photoLinks);
}

ArticlePage runNextPage(const ArticleListStatements::NextPage &next, const SortClause &sort,
                        const PhotoLinks &photoLinks)
{
    ArticlePage page = runFirstPage(next.statement, sort, photoLinks);
    const qsizetype missing = ArticleListStatements::PageSize - page.articles.size();
    if (!next.hasContinuation || missing <= 0)
        return page;
    const ArticlePage rest = readPage(SQLiteWrapper::sharedManager().executeQuery(
                                          next.continuation.sql, next.continuation.parameters),
                                      sort, photoLinks, missing);
    page.articles += rest.articles;
    if (rest.cursor.valid)
        page.cursor = rest.cursor;
    return page;
}

} // namespace ArticleRows

} // namespace tavik
