/*
 * Maps an Article onto the store's 29 shared columns plus an optional recommendation column.
 * statement picks one of three cached INSERT texts, and values builds the parameters in the order
 * of Columns29. Absent texts become "" rather than null. idRowDates and keepFriendsShares each
 * read the store with one IN query built by placeholders.
 */
#include "sync/ArticleRow.h"

#include "data/parsers/PostsParser.h"
#include "data/store/SQLiteWrapper.h"
#include "data/store/Utf8Text.h"
#include "platform/PropertyList.h"

namespace tavik {

namespace {

// values() must list its first 29 entries in exactly this order.
const QString Columns29 = QStringLiteral(
    "unread,favored,shared,broadcastFriends,isLink,isPost,fresh,like,hasEnclosures,"
    "lastLocalUpdate,subscriptionID,author,feed,feedID,postID,sourceID,title,summary,content,"
    "published,updated,linkurl,contid,shockwaveEncl,enclosures,comments,annotations,"
    "foreignBroadcast,commentscount");

} // namespace

QString ArticleRow::placeholders(qsizetype count)
{
    // The loop starts at 1, so a count of 3 gives "?,?,?", and a count of 0 still gives a single
    // "?".
    QString text = QStringLiteral("?");
    for (qsizetype i = 1; i < count; ++i)
        text += QStringLiteral(",?");
    return text;
}

namespace {

// A missing feed title must not lose the row: the column is NOT NULL.
QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString ArticleRow::statement(Store store)
{
    // Built once: the text is also the key of the prepared statement, asked
    // for with every row.
    static const QString recommendations
        = QStringLiteral("INSERT OR IGNORE INTO memdb.recommarticles (%1,recommendation) "
                         "VALUES (%2)")
              .arg(Columns29, placeholders(30));
    static const QString friendsShares
        = QStringLiteral("INSERT OR REPLACE INTO articles (%1) VALUES (%2)")
              .arg(Columns29, placeholders(29));
    static const QString articles
        = QStringLiteral("INSERT OR REPLACE INTO articles (%1,recommendation) VALUES (%2)")
              .arg(Columns29, placeholders(30));
    // Articles breaks out to the final return, so any value not handled above gets the articles
    // statement.
    switch (store) {
    case Store::Recommendations:
        return recommendations;
    case Store::FriendsShares:
        return friendsShares;
    case Store::Articles:
        break;
    }
    return articles;
}

void ArticleRow::fillEmptyDefaults(Article &article)
{
    if (article.summaryIsNull())
        article.setSummary(QStringLiteral(""));
    if (article.contentIsNull())
        article.setContent(QStringLiteral(""));
    if (article.linkurl().isNull())
        article.setLinkurl(QStringLiteral(""));
    if (article.contid().isNull())
        article.setContid(QStringLiteral(""));
    if (article.shockwaveEncl().isNull())
        article.setShockwaveEncl(QStringLiteral(""));
}

QVariantList ArticleRow::values(const Article &article, Store store, const QDateTime &dateOverride)
{
    // Most items have no enclosure; their list is the same few hundred bytes.
    static const QByteArray noEnclosures = PropertyList::write(QVariantMap());
    QByteArray enclosureList = noEnclosures;
    // Only a non-empty enclosure map is written afresh; the others share the cached empty list.
    if (const QMap<QString, QString> map = article.enclosures()->toMap(); !map.isEmpty()) {
        QVariantMap enclosures;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            enclosures.insert(it.key(), it.value());
        enclosureList = PropertyList::write(enclosures);
    }
    const bool recommendation = store == Store::Recommendations;
    // A recommended item is stored with unread false, whatever the article holds.
    QVariantList values {
        recommendation ? false : article.unread(),
        article.favored(),
        article.shared(),
        article.broadcastFriends(),
        article.isLink(),
        article.isPost(),
        article.fresh(),
        article.like(),
        article.hasEnclosures(),
        article.lastLocalUpdate(),
        article.subscriptionID(),
        article.author(),
        orEmpty(article.feed()),
        article.feedID(),
        article.postID(),
        article.sourceID(),
        article.title(),
        QVariant::fromValue(Utf8Text { article.summaryUtf8() }),
        QVariant::fromValue(Utf8Text { article.contentUtf8() }),
        dateOverride.isValid() ? dateOverride : article.published(),
        dateOverride.isValid() ? dateOverride : article.updated(),
        orEmpty(article.linkurl()),
        orEmpty(article.contid()),
        orEmpty(article.shockwaveEncl()),
        enclosureList,
        QStringLiteral(""),
        QStringLiteral(""),
        article.foreignBroadcast(),
        qint64(article.comments().size()),
    };
    // The 30-column statements take 1 for a recommendation and 0 otherwise; FriendsShares binds
    // only 29 values.
    if (store != Store::FriendsShares)
        values.append(recommendation ? 1 : 0);
    return values;
}

QHash<QString, QDateTime> ArticleRow::idRowDates(const QStringList &atomicIDs)
{
    QHash<QString, QDateTime> dates;
    // Returns before querying, because placeholders would still give one "?" for zero ids.
    if (atomicIDs.isEmpty())
        return dates;
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT atomicID, timestamp FROM articleIDs WHERE atomicID IN (%1)")
            .arg(placeholders(atomicIDs.size())),
        QVariantList(atomicIDs.cbegin(), atomicIDs.cend()));
    for (const EGODatabaseRow &row : result) {
        // The stamp is in microseconds; integer division drops the rest, so 2,500,999 becomes
        // 2,500 ms.
        const qint64 usec = row.longForColumn(QStringLiteral("timestamp"));
        dates.insert(row.stringForColumn(QStringLiteral("atomicID")),
                     QDateTime::fromMSecsSinceEpoch(usec / 1000, Qt::UTC));
    }
    return dates;
}

void ArticleRow::keepFriendsShares(const QList<ArticlePtr> &articles, const QStringList &postIDs)
{
    QStringList shared;
    // postIDs must hold an entry for each article at the same index, because both lists are read
    // by position.
    for (qsizetype i = 0; i < articles.size(); ++i) {
        if (articles.at(i)->broadcastFriends())
            shared.append(postIDs.at(i));
    }
    if (shared.isEmpty())
        return;
    struct Share
    {
        QString author;
        QString subscriptionID;
    };
    QHash<QString, Share> shares;
    for (const EGODatabaseRow &row : SQLiteWrapper::sharedManager().executeQuery(
             QStringLiteral("SELECT postID, author, subscriptionID FROM articles WHERE postID IN "
                            "(%1) AND broadcastFriends = 1 AND recommendation = 0")
                 .arg(placeholders(shared.size())),
             QVariantList(shared.cbegin(), shared.cend()))) {
        const QString subscriptionID = row.stringForColumn(QStringLiteral("subscriptionID"));
        // Only rows whose subscription is a friends' shared stream count as kept shares.
        if (PostsParser::isFriendsSharedStream(subscriptionID))
            shares.insert(row.stringForColumn(QStringLiteral("postID")),
                          { row.stringForColumn(QStringLiteral("author")), subscriptionID });
    }
    // Articles no longer marked as broadcast keep their own author and subscription.
    for (qsizetype i = 0; i < articles.size() && !shares.isEmpty(); ++i) {
        const auto share = shares.constFind(postIDs.at(i));
        if (share == shares.cend() || !articles.at(i)->broadcastFriends())
            continue;
        articles.at(i)->setAuthor(share->author);
        articles.at(i)->setSubscriptionID(share->subscriptionID);
    }
}

} // namespace tavik
