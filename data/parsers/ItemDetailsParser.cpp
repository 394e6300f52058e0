#include "data/parsers/ItemDetailsParser.h"

#include "data/parsers/JsonText.h"
#include "support/JSON/SBJson.h"

#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

namespace tavik {

namespace {

using FlagSetter = void (*)(Article &);

struct CategoryRule
{
    const char *suffix;
    FlagSetter apply;
};

// The service's own state is "broadcast-friends"; a rule for the singular form
// would never match, and items shared by followed people would never be marked.
const CategoryRule kCategoryRules[] = {
    { "com.google/read", [](Article &a) { a.setUnread(false); } },
    { "com.google/starred", [](Article &a) { a.setFavored(true); } },
    { "com.google/fresh", [](Article &a) { a.setFresh(true); } },
    { "com.google/like", [](Article &a) { a.setLike(true); } },
    { "com.google/broadcast", [](Article &a) { a.setShared(true); } },
    { "com.google/broadcast-friends", [](Article &a) { a.setBroadcastFriends(true); } },
    { "com.google/link", [](Article &a) { a.setIsLink(true); } },
    { "com.google/post", [](Article &a) { a.setIsPost(true); } },
};

// The service sends the flag as a JSON boolean; a count above zero means the
// same. Reading only one of the two forms would leave locked items unread.
bool isReadStateLocked(const QVariant &locked)
{
    switch (locked.typeId()) {
    case QMetaType::Bool:
        return locked.toBool();
    case QMetaType::LongLong:
        return locked.toLongLong() > 0;
    default:
        return false;
    }
}

void fillArticle(Article &article, const QVariantMap &item)
{
    for (const QVariant &alternate : item.value(QStringLiteral("alternate")).toList()) {
        const QVariantMap link = alternate.toMap();
        if (link.value(QStringLiteral("type")).toString() == QLatin1String("text/html"))
            article.setLinkurl(jsonText(link.value(QStringLiteral("href"))));
    }
    if (item.contains(QStringLiteral("author")))
        article.setAuthor(jsonText(item.value(QStringLiteral("author"))));

    article.setUnread(true);
    for (const QVariant &category : item.value(QStringLiteral("categories")).toList())
        ItemDetailsParser::applyCategory(article, jsonText(category));

    article.setSummary(
        jsonText(item.value(QStringLiteral("summary")).toMap().value(QStringLiteral("content"))));
    article.setContent(
        jsonText(item.value(QStringLiteral("content")).toMap().value(QStringLiteral("content"))));
    const QString id = jsonText(item.value(QStringLiteral("id")));
    article.setFeedID(id);
    article.setPostID(id);

    if (isReadStateLocked(item.value(QStringLiteral("isReadStateLocked")))) {
        article.setFresh(false);
        article.setUnread(false);
    }
    const QVariantMap origin = item.value(QStringLiteral("origin")).toMap();
    article.setFeed(jsonText(origin.value(QStringLiteral("title"))));
    article.setSourceID(jsonText(origin.value(QStringLiteral("streamId"))));

    // Seconds since 1970 as a 64-bit number: a 32-bit read wraps in 2038.
    bool hasPublished = false;
    const qint64 published
        = item.value(QStringLiteral("published")).toString().toLongLong(&hasPublished);
    if (hasPublished) {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(published, QTimeZone::utc());
        article.setPublished(date);
        article.setUpdated(date);
    }
    article.setTitle(jsonText(item.value(QStringLiteral("title"))));
}

} // namespace

bool ItemDetailsParser::applyCategory(Article &article, const QString &category)
{
    bool matched = false;
    for (const CategoryRule &rule : kCategoryRules) {
        if (category.endsWith(QLatin1String(rule.suffix))) {
            rule.apply(article);
            matched = true;
        }
    }
    return matched;
}

QList<ArticlePtr> ItemDetailsParser::parse(const QByteArray &utf8)
{
    QList<ArticlePtr> articles;
    if (utf8.isEmpty())
        return articles;
    QByteArray text = utf8;
    // The service writes raw tabs inside strings, which JSON forbids.
    text.replace('\t', ' ');
    const QVariant reply = JSONValue(text);
    for (const QVariant &item : reply.toMap().value(QStringLiteral("items")).toList()) {
        ArticlePtr article = Article::create();
        fillArticle(*article, item.toMap());
        articles.append(article);
    }
    return articles;
}

} // namespace tavik
