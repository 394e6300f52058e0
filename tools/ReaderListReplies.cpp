#include "tools/ReaderListReplies.h"

#include "support/JSON/SBJson.h"
#include "tools/ReaderItemId.h"
#include "tools/XmlObjectWriter.h"

#include <QSet>
#include <algorithm>

namespace tavik::ReaderListReplies {

namespace {

const int UnreadCountCap = 1000;

struct UnreadTally
{
    int count = 0;
    qint64 newestUsec = 0;
};

// One pass over the items: large accounts have thousands of streams.
QHash<QString, UnreadTally> unreadTallies(const ReaderAccount &account)
{
    const QString own = QStringLiteral("user/") + account.user().userId;
    QHash<QString, UnreadTally> tallies;
    const auto count = [&tallies](const QString &stream, const SampleItem &item) {
        UnreadTally &tally = tallies[stream];
        ++tally.count;
        tally.newestUsec = std::max(tally.newestUsec, item.crawlUsec);
    };
    for (const SampleItem &item : account.items()) {
        if (!account.isUnread(item))
            continue;
        QSet<QString> labels;
        if (const SampleFeed *feed = account.feed(item.streamId); feed && feed->subscribed) {
            count(feed->streamId, item);
            count(own + QStringLiteral("/state/com.google/reading-list"), item);
            labels = QSet<QString>(feed->folders.cbegin(), feed->folders.cend());
        }
        for (auto it = item.streams.cbegin(); it != item.streams.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("label/")))
                labels.insert(it.key().mid(6));
        }
        for (const QString &label : labels)
            count(account.labelStream(label), item);
        if (!item.shares.isEmpty())
            count(own + QStringLiteral("/state/com.google/broadcast-friends"), item);
    }
    return tallies;
}

void writeUnreadCount(XmlObjectWriter &xml, const QHash<QString, UnreadTally> &tallies,
                      const QString &stream)
{
    const UnreadTally tally = tallies.value(stream);
    if (tally.count == 0)
        return;
    xml.beginObject()
        .string(QStringLiteral("id"), stream)
        .number(QStringLiteral("count"), std::min(tally.count, UnreadCountCap))
        .number(QStringLiteral("newestItemTimestampUsec"), tally.newestUsec)
        .end();
}

qint64 firstItemMsec(const ReaderAccount &account, const QString &feedStream)
{
    qint64 oldest = 0;
    for (const SampleItem &item : account.items()) {
        if (item.streamId == feedStream && (oldest == 0 || item.crawlUsec < oldest))
            oldest = item.crawlUsec;
    }
    return oldest / 1000;
}

} // namespace

QByteArray subscriptionList(const ReaderAccount &account)
{
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("subscriptions"));
    for (const SampleFeed &feed : account.feeds()) {
        if (!feed.subscribed)
            continue;
        xml.beginObject()
            .string(QStringLiteral("id"), feed.streamId)
            .string(QStringLiteral("title"), feed.title)
            .beginList(QStringLiteral("categories"));
        for (const QString &folder : feed.folders) {
            xml.beginObject()
                .string(QStringLiteral("id"), account.labelStream(folder))
                .string(QStringLiteral("label"), folder)
                .end();
        }
        xml.end()
            .string(QStringLiteral("sortid"), feed.sortId)
            .number(QStringLiteral("firstitemmsec"), firstItemMsec(account, feed.streamId))
            .string(QStringLiteral("htmlUrl"), feed.htmlUrl)
            .end();
    }
    return xml.finish();
}

QByteArray unreadCounts(const ReaderAccount &account)
{
    XmlObjectWriter xml;
    xml.beginObject().number(QStringLiteral("max"), UnreadCountCap);
    xml.beginList(QStringLiteral("unreadcounts"));
    const QHash<QString, UnreadTally> tallies = unreadTallies(account);
    for (const SampleFeed &feed : account.feeds()) {
        if (feed.subscribed)
            writeUnreadCount(xml, tallies, feed.streamId);
    }
    for (const QString &label : account.labels())
        writeUnreadCount(xml, tallies, account.labelStream(label));
    const QString own = QStringLiteral("user/") + account.user().userId;
    writeUnreadCount(xml, tallies, own + QStringLiteral("/state/com.google/reading-list"));
    writeUnreadCount(xml, tallies, own + QStringLiteral("/state/com.google/broadcast-friends"));
    return xml.finish();
}

QByteArray tagList(const ReaderAccount &account)
{
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("tags"));
    const QString own = QStringLiteral("user/") + account.user().userId;
    for (const char *state : { "starred", "broadcast", "blogger-following" }) {
        const QString id = own + QStringLiteral("/state/com.google/") + QLatin1String(state);
        xml.beginObject()
            .string(QStringLiteral("id"), id)
            .string(QStringLiteral("sortid"), ReaderAccount::sortIdFor(id))
            .end();
    }
    for (const QString &label : account.labels()) {
        xml.beginObject()
            .string(QStringLiteral("id"), account.labelStream(label))
            .string(QStringLiteral("sortid"), ReaderAccount::sortIdFor(label))
            .end();
    }
    return xml.finish();
}

QByteArray preferenceStreams(const ReaderAccount &account)
{
    // Root: the folders, then the feeds outside any folder; each folder: its feeds.
    QString rootOrder;
    for (const QString &label : account.labels()) {
        if (account.isFolder(label))
            rootOrder += ReaderAccount::sortIdFor(label);
    }
    for (const SampleFeed &feed : account.feeds()) {
        if (feed.subscribed && feed.folders.isEmpty())
            rootOrder += feed.sortId;
    }
    XmlObjectWriter xml;
    xml.beginObject().beginObject(QStringLiteral("streamprefs"));
    const auto ordering = [&xml](const QString &stream, const QString &order) {
        xml.beginList(stream)
            .beginObject()
            .string(QStringLiteral("id"), QStringLiteral("subscription-ordering"))
            .string(QStringLiteral("value"), order)
            .end()
            .end();
    };
    ordering(QStringLiteral("user/%1/state/com.google/root").arg(account.user().userId), rootOrder);
    for (const QString &label : account.labels()) {
        if (!account.isFolder(label))
            continue;
        QString order;
        for (const SampleFeed &feed : account.feeds()) {
            if (feed.subscribed && feed.folders.contains(label))
                order += feed.sortId;
        }
        ordering(account.labelStream(label), order);
    }
    return xml.finish();
}

QByteArray friendList(const ReaderAccount &account)
{
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("friends"));
    for (const SampleFriend &person : account.friends()) {
        xml.beginObject()
            .beginList(QStringLiteral("userIds"))
            .string(QString(), person.userId)
            .end()
            .string(QStringLiteral("displayName"), person.name)
            .string(QStringLiteral("location"), person.location)
            .string(QStringLiteral("stream"),
                    QStringLiteral("user/%1/state/com.google/broadcast").arg(person.userId))
            .end();
    }
    return xml.finish();
}

QByteArray userInfoXml(const ReaderAccount &account)
{
    const SampleUser &user = account.user();
    XmlObjectWriter xml;
    xml.beginObject()
        .string(QStringLiteral("userId"), user.userId)
        .string(QStringLiteral("userName"), user.name)
        .string(QStringLiteral("userProfileId"), user.userId)
        .string(QStringLiteral("userEmail"), user.email)
        .boolean(QStringLiteral("isBloggerUser"), false);
    return xml.finish();
}

QByteArray userInfoJson(const ReaderAccount &account)
{
    const SampleUser &user = account.user();
    const QVariantMap info { { QStringLiteral("userId"), user.userId },
                             { QStringLiteral("userName"), user.name },
                             { QStringLiteral("userProfileId"), user.userId },
                             { QStringLiteral("userEmail"), user.email },
                             { QStringLiteral("email"), user.email },
                             { QStringLiteral("isBloggerUser"), false } };
    return JSONRepresentation(info).toUtf8();
}

QByteArray userInfoPlain(const ReaderAccount &account)
{
    const SampleUser &user = account.user();
    return QStringLiteral("userId=%1\nuserName=%2\nuserEmail=%3\n")
        .arg(user.userId, user.name, user.email)
        .toUtf8();
}

QByteArray searchResults(const ReaderAccount &account, const QString &terms,
                         const QString &withinStream, int count)
{
    QList<const SampleItem *> found;
    for (const SampleItem &item : account.items()) {
        if (terms.isEmpty()
            || (!item.title.contains(terms, Qt::CaseInsensitive)
                && !item.body.contains(terms, Qt::CaseInsensitive)))
            continue;
        if (!withinStream.isEmpty() && !account.membership(item, withinStream))
            continue;
        found.append(&item);
    }
    std::stable_sort(found.begin(), found.end(), [](const SampleItem *a, const SampleItem *b) {
        return a->crawlUsec > b->crawlUsec;
    });
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("results"));
    for (const SampleItem *item : found.mid(0, count))
        xml.beginObject().number(QStringLiteral("id"), item->id).end();
    return xml.finish();
}

QByteArray likers(const ReaderAccount &account, const SampleItem &item)
{
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("likers"));
    for (const QString &userId : item.likers) {
        xml.beginObject().beginList(QStringLiteral("userIds")).string(QString(), userId).end();
        if (userId == account.user().userId) {
            xml.string(QStringLiteral("displayName"), account.user().name);
        } else if (const SampleFriend *person = account.friendById(userId)) {
            xml.string(QStringLiteral("displayName"), person->name);
            // Some likers tell no location, as on the service.
            if (!person->location.isEmpty())
                xml.string(QStringLiteral("location"), person->location);
        }
        xml.end();
    }
    return xml.finish();
}

QByteArray itemIdsXml(const ReaderStreamQuery::Page &page)
{
    XmlObjectWriter xml;
    xml.beginObject().beginList(QStringLiteral("itemRefs"));
    for (const ReaderStreamQuery::Entry &entry : page.entries) {
        xml.beginObject()
            .number(QStringLiteral("id"), entry.item->id)
            .beginList(QStringLiteral("directStreamIds"));
        for (const QString &stream : entry.directStreams)
            xml.string(QString(), stream);
        xml.end().number(QStringLiteral("timestampUsec"), entry.timestampUsec).end();
    }
    xml.end();
    if (!page.continuation.isEmpty())
        xml.string(QStringLiteral("continuation"), page.continuation);
    return xml.finish();
}

QByteArray itemIdsJson(const ReaderStreamQuery::Page &page)
{
    QVariantList refs;
    for (const ReaderStreamQuery::Entry &entry : page.entries) {
        refs.append(QVariantMap {
            { QStringLiteral("id"), ReaderItemId::decimal(entry.item->id) },
            { QStringLiteral("directStreamIds"), QVariant(entry.directStreams) },
            { QStringLiteral("timestampUsec"), QString::number(entry.timestampUsec) } });
    }
    // Written by hand around the array: the client tests that the text
    // begins with {"itemRefs, and a map would put "continuation" first.
    QString text = QStringLiteral("{\"itemRefs\":") + JSONRepresentation(refs);
    if (!page.continuation.isEmpty()) {
        text += QStringLiteral(",\"continuation\":");
        appendJsonString(page.continuation, text);
    }
    return (text + QLatin1Char('}')).toUtf8();
}

QByteArray subscriptionsOpml(const ReaderAccount &account)
{
    const auto outline = [](const SampleFeed &feed) {
        return QStringLiteral("<outline text=\"%1\" title=\"%1\" type=\"rss\" xmlUrl=\"%2\" "
                              "htmlUrl=\"%3\"/>")
            .arg(xmlEscaped(feed.title), xmlEscaped(feed.streamId.mid(5)),
                 xmlEscaped(feed.htmlUrl));
    };
    QString body;
    for (const QString &label : account.labels()) {
        if (!account.isFolder(label))
            continue;
        body += QStringLiteral("<outline title=\"%1\" text=\"%1\">").arg(xmlEscaped(label));
        for (const SampleFeed &feed : account.feeds()) {
            if (feed.subscribed && feed.folders.contains(label))
                body += outline(feed);
        }
        body += QStringLiteral("</outline>");
    }
    for (const SampleFeed &feed : account.feeds()) {
        if (feed.subscribed && feed.folders.isEmpty())
            body += outline(feed);
    }
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\"><head>"
                          "<title>%1 subscriptions</title></head><body>%2</body></opml>\n")
        .arg(xmlEscaped(account.user().name), body)
        .toUtf8();
}

} // namespace tavik::ReaderListReplies
