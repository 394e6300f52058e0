/*
 * Finds a feed's site address by chaining three service calls; if any of them returns nothing, the
 * search ends with an empty result.
 */
#include "app/articles/FeedWebsite.h"

#include "data/parsers/PostsParser.h"
#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "sync/StreamEscaping.h"

namespace tavik {

// Example: the records (genericID 5, timestamp 10) and (6, 11) give "i=5&i=6&it=10&it=11&",
// trailing ampersand included.
QString FeedWebsite::idList(const QList<ItemIdRecord> &records)
{
    QString ids;
    QString timestamps;
    for (const ItemIdRecord &record : records) {
        ids += QStringLiteral("i=%1&").arg(record.genericID);
        timestamps += QStringLiteral("it=%1&").arg(record.timestamp);
    }
    return ids + timestamps;
}

QString FeedWebsite::alternateURLForFeed(GoogleConnector &connector, const QString &feedKey)
{
    // An empty feed key sends no stream part at all.
    const QString stream = feedKey.isEmpty()
        ? QString()
        : QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(feedKey));
    const QString reply
        = connector.getIDsForFeedAsJSON(stream, QStringLiteral("0"), QStringLiteral("1"));
    if (reply.isEmpty())
        return {};
    const QList<ItemIdRecord> records = PostsParser().parseIDsFromJSON(reply);
    if (records.isEmpty())
        return {};
    GetPosts getPosts;
    getPosts.setGoogcon(&connector);
    const QString data = getPosts.getPostsDataForIDs(idList(records));
    if (data.isEmpty())
        return {};
    return PostsParser::getAlternateURL(data);
}

} // namespace tavik
