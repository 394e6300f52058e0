#include "tools/ReaderItemReplies.h"

#include "support/JSON/SBJson.h"
#include "tools/ReaderItemId.h"
#include "tools/XmlObjectWriter.h"

#include <QDateTime>

namespace tavik::ReaderItemReplies {

namespace {

QString withBase(const QString &text, const QString &baseUrl)
{
    QString replaced = text;
    return replaced.replace(SampleRecords::BaseUrlPlaceholder, baseUrl);
}

QString attr(const char *name, const QString &value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), xmlEscaped(value));
}

QString authorElement(const QString &userId, const QString &name)
{
    return QStringLiteral("<author%1><name>%2</name></author>")
        .arg(attr("gr:user-id", userId), xmlEscaped(name));
}

QString entry(const ReaderAccount &account, const SampleItem &item, const AtomContext &context)
{
    QString text
        = QStringLiteral("<entry%1>")
              .arg(attr("gr:crawl-timestamp-msec", QString::number(item.crawlUsec / 1000)));
    if (item.readStateLocked)
        text.insert(text.size() - 1, attr("gr:is-read-state-locked", QStringLiteral("true")));
    text += QStringLiteral("<id%1>%2</id>")
                .arg(attr("gr:original-id", item.link), ReaderItemId::atomId(item.id));
    for (const auto &[term, label] : categories(account, item)) {
        text += QStringLiteral("<category%1%2%3/>")
                    .arg(attr("term", term),
                         attr("scheme", QStringLiteral("http://www.google.com/reader/")),
                         attr("label", label));
    }
    text += QStringLiteral("<title type=\"html\">%1</title>").arg(xmlEscaped(item.title));
    text += QStringLiteral("<published>%1</published><updated>%1</updated>")
                .arg(rfc3339(item.crawlUsec));
    text += QStringLiteral("<link rel=\"alternate\"%1 type=\"text/html\"/>")
                .arg(attr("href", item.link));
    for (const SampleEnclosure &enclosure : item.enclosures) {
        text += QStringLiteral("<link rel=\"enclosure\"%1%2%3/>")
                    .arg(attr("href", enclosure.href), attr("type", enclosure.type),
                         attr("length", QString::number(enclosure.length)));
    }
    if (context.viaLinks && !item.shares.isEmpty()) {
        const SampleFriend *sharer = account.friendById(item.shares.last().friendId);
        text += QStringLiteral("<link rel=\"via\"%1%2/>")
                    .arg(attr("href", item.originHtmlUrl),
                         attr("title", sharer ? sharer->name : QString()));
    }
    const QString element
        = item.bodyIsSummary ? QStringLiteral("summary") : QStringLiteral("content");
    text += QStringLiteral("<%1%2 type=\"html\">%3</%1>")
                .arg(element, attr("xml:base", item.originHtmlUrl),
                     xmlEscaped(withBase(item.body, context.baseUrl)));
    if (item.author.isEmpty())
        text += QStringLiteral(
            "<author gr:unknown-author=\"true\"><name>(author unknown)</name></author>");
    else
        text += QStringLiteral("<author><name>%1</name></author>").arg(xmlEscaped(item.author));
    for (const QString &liker : item.likers)
        text += QStringLiteral("<gr:likingUser>%1</gr:likingUser>").arg(liker);
    for (const SampleComment &comment : item.comments) {
        text += QStringLiteral("<gr:comment><id>%1</id><content>%2</content>%3</gr:comment>")
                    .arg(xmlEscaped(comment.id), xmlEscaped(comment.text),
                         authorElement(comment.userId, comment.userName));
    }
    for (const SampleAnnotation &annotation : item.annotations) {
        text += QStringLiteral("<gr:annotation><content>%1</content>%2</gr:annotation>")
                    .arg(xmlEscaped(annotation.text),
                         authorElement(annotation.userId, annotation.userName));
    }
    text += QStringLiteral("<source%1><id>tag:google.com,2005:reader/%2</id>"
                           "<title type=\"html\">%3</title><link rel=\"alternate\"%4 "
                           "type=\"text/html\"/></source>")
                .arg(attr("gr:stream-id", item.streamId), xmlEscaped(item.streamId),
                     xmlEscaped(item.originTitle), attr("href", item.originHtmlUrl));
    return text + QStringLiteral("</entry>");
}

} // namespace

QString rfc3339(qint64 usec)
{
    return QDateTime::fromMSecsSinceEpoch(usec / 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QList<QPair<QString, QString>> categories(const ReaderAccount &account, const SampleItem &item)
{
    const QString own = QStringLiteral("user/") + account.user().userId + QLatin1Char('/');
    QList<QPair<QString, QString>> found;
    if (account.isSubscribed(item.streamId))
        found.append({ own + QStringLiteral("state/com.google/reading-list"),
                       QStringLiteral("reading-list") });
    QStringList keys = item.streams.keys();
    keys.sort();
    // A label's name may hold "/" itself; the client takes the label
    // attribute as the name, so it carries the whole of it.
    static const QString labelPrefix = QStringLiteral("label/");
    for (const QString &key : keys) {
        found.append({ own + key,
                       key.startsWith(labelPrefix) ? key.mid(labelPrefix.size())
                                                   : key.section(QLatin1Char('/'), -1) });
    }
    if (!item.shares.isEmpty()) {
        found.append({ own + QStringLiteral("state/com.google/broadcast-friends"),
                       QStringLiteral("broadcast-friends") });
        for (const SampleShare &share : item.shares)
            found.append({ QStringLiteral("user/%1/state/com.google/broadcast").arg(share.friendId),
                           QStringLiteral("broadcast") });
    }
    return found;
}

QString commonWebsite(const QList<const SampleItem *> &items)
{
    if (items.isEmpty())
        return {};
    const SampleItem *first = items.first();
    for (const SampleItem *item : items) {
        if (item->streamId != first->streamId)
            return {};
    }
    return first->originHtmlUrl;
}

QByteArray atomFeed(const ReaderAccount &account, const QList<const SampleItem *> &items,
                    const AtomContext &context)
{
    QString text = QStringLiteral(
        "<?xml version=\"1.0\"?><feed xmlns:idx=\"urn:atom-extension:indexing\" "
        "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\" "
        "xmlns:media=\"http://search.yahoo.com/mrss/\" xmlns=\"http://www.w3.org/2005/Atom\" "
        "idx:index=\"no\"><generator uri=\"http://www.google.com/reader\">Google "
        "Reader</generator>");
    text += QStringLiteral("<id>tag:google.com,2005:reader/%1</id><title>%2</title>")
                .arg(xmlEscaped(context.title), xmlEscaped(context.title));
    if (!context.continuation.isEmpty())
        text += QStringLiteral("<gr:continuation>%1</gr:continuation>").arg(context.continuation);
    if (!context.alternateHref.isEmpty()) {
        text += QStringLiteral("<link rel=\"alternate\"%1 type=\"text/html\"/>")
                    .arg(attr("href", context.alternateHref));
    }
    text += QStringLiteral("<link rel=\"self\"%1/>").arg(attr("href", context.selfHref));
    text += QStringLiteral("<updated>%1</updated>")
                .arg(rfc3339(QDateTime::currentMSecsSinceEpoch() * 1000));
    for (const SampleItem *item : items)
        text += entry(account, *item, context);
    return (text + QStringLiteral("</feed>")).toUtf8();
}

QByteArray itemsJson(const ReaderAccount &account, const QList<const SampleItem *> &items,
                     const QString &baseUrl)
{
    // The user's own states and labels only: the client reads these terms by
    // their ends, so a friend's ".../state/com.google/broadcast" would pass
    // for the user's own share. Friends' shares are told in the Atom form,
    // where the label and the user id in the term keep them apart.
    const QString ownPrefix = QStringLiteral("user/") + account.user().userId + QLatin1Char('/');
    QVariantList list;
    for (const SampleItem *item : items) {
        QVariantList categoryTerms;
        for (const auto &category : categories(account, *item)) {
            if (category.first.startsWith(ownPrefix))
                categoryTerms.append(category.first);
        }
        QVariantList enclosures;
        for (const SampleEnclosure &enclosure : item->enclosures) {
            enclosures.append(
                QVariantMap { { QStringLiteral("href"), enclosure.href },
                              { QStringLiteral("type"), enclosure.type },
                              { QStringLiteral("length"), QString::number(enclosure.length) } });
        }
        const QVariantMap body { { QStringLiteral("direction"), QStringLiteral("ltr") },
                                 { QStringLiteral("content"), withBase(item->body, baseUrl) } };
        QVariantMap entry {
            { QStringLiteral("id"), ReaderItemId::atomId(item->id) },
            { QStringLiteral("crawlTimeMsec"), QString::number(item->crawlUsec / 1000) },
            { QStringLiteral("timestampUsec"), QString::number(item->crawlUsec) },
            { QStringLiteral("published"), item->crawlUsec / 1000000 },
            { QStringLiteral("updated"), item->crawlUsec / 1000000 },
            { QStringLiteral("title"), item->title },
            { QStringLiteral("categories"), categoryTerms },
            { QStringLiteral("alternate"),
              QVariantList {
                  QVariantMap { { QStringLiteral("href"), item->link },
                                { QStringLiteral("type"), QStringLiteral("text/html") } } } },
            { item->bodyIsSummary ? QStringLiteral("summary") : QStringLiteral("content"), body },
            { QStringLiteral("origin"),
              QVariantMap { { QStringLiteral("streamId"), item->streamId },
                            { QStringLiteral("title"), item->originTitle },
                            { QStringLiteral("htmlUrl"), item->originHtmlUrl } } },
        };
        if (!enclosures.isEmpty())
            entry.insert(QStringLiteral("enclosure"), enclosures);
        if (!item->author.isEmpty())
            entry.insert(QStringLiteral("author"), item->author);
        if (item->readStateLocked)
            entry.insert(QStringLiteral("isReadStateLocked"), true);
        list.append(entry);
    }
    const QVariantMap reply {
        { QStringLiteral("direction"), QStringLiteral("ltr") },
        { QStringLiteral("id"),
          QStringLiteral("user/%1/state/com.google/reading-list").arg(account.user().userId) },
        { QStringLiteral("items"), list }
    };
    return JSONRepresentation(reply).toUtf8();
}

} // namespace tavik::ReaderItemReplies
