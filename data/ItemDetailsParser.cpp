/*
 * Turns a JSON reply of reading items into Article objects. parse cleans the bytes, reads the
 * "items" array and has fillArticle copy each item's fields into a new article. applyCategory maps
 * state categories onto article flags through the suffix table. Unread is set before the
 * categories so a read category can clear it, and the read-lock value is checked after them so it
 * overrides both.
 */
#include "data/ItemDetailsParser.h"

#include "support/JSON/SBJson.h"

#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

namespace tavik {

namespace {

using FlagSetter = void (*)(Article &);

// One table row: a category whose text ends in suffix makes apply set its flag on the article.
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

// Only string and 64-bit integer values become text; any other type, and a missing key, gives an
// empty string.
QString stringOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::LongLong)
        return QString::number(value.toLongLong());
    return {};
}

void fillArticle(Article &article, const QVariantMap &item)
{
    // When several alternates have type text/html, the href of the last one wins.
    for (const QVariant &alternate : item.value(QStringLiteral("alternate")).toList()) {
        const QVariantMap link = alternate.toMap();
        if (link.value(QStringLiteral("type")).toString() == QLatin1String("text/html"))
            article.setLinkurl(stringOf(link.value(QStringLiteral("href"))));
    }
    if (item.contains(QStringLiteral("author")))
        article.setAuthor(stringOf(item.value(QStringLiteral("author"))));

    article.setUnread(true);
    // Every category goes through the whole rule table, so a single category string can set more
    // than one flag.
    for (const QVariant &category : item.value(QStringLiteral("categories")).toList())
        ItemDetailsParser::applyCategory(article, stringOf(category));

    article.setSummary(
        stringOf(item.value(QStringLiteral("summary")).toMap().value(QStringLiteral("content"))));
    article.setContent(
        stringOf(item.value(QStringLiteral("content")).toMap().value(QStringLiteral("content"))));
    const QString id = stringOf(item.value(QStringLiteral("id")));
    article.setFeedID(id);
    article.setPostID(id);

    // Checked after the categories, so a locked read state clears unread and fresh even when a
    // category set them.
    const QVariant locked = item.value(QStringLiteral("isReadStateLocked"));
    if (locked.typeId() == QMetaType::LongLong && locked.toLongLong() > 0) {
        article.setFresh(false);
        article.setUnread(false);
    }
    const QVariantMap origin = item.value(QStringLiteral("origin")).toMap();
    article.setFeed(stringOf(origin.value(QStringLiteral("title"))));
    article.setSourceID(stringOf(origin.value(QStringLiteral("streamId"))));

    // Seconds since 1970 as a 64-bit number: a 32-bit read wraps in 2038.
    bool hasPublished = false;
    // The value is read as text and then parsed, so a number sent as a string is accepted; a
    // missing or non-numeric value leaves published and updated unset.
    const qint64 published
        = item.value(QStringLiteral("published")).toString().toLongLong(&hasPublished);
    if (hasPublished) {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(published, QTimeZone::utc());
        article.setPublished(date);
        article.setUpdated(date);
    }
    article.setTitle(stringOf(item.value(QStringLiteral("title"))));
}

} // namespace

bool ItemDetailsParser::applyCategory(Article &article, const QString &category)
{
    bool matched = false;
    // No early exit: every rule whose suffix ends the category is applied, and the result says
    // whether any of them matched.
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
    // A reply that is not an object, or has no items array, yields an empty list.
    for (const QVariant &item : reply.toMap().value(QStringLiteral("items")).toList()) {
        ArticlePtr article = Article::create();
        fillArticle(*article, item.toMap());
        articles.append(article);
    }
    return articles;
}

} // namespace tavik
