/*
 * Implements the reader API's write endpoints, each a POST that needs a bearer token and an edit
 * token and works on the account in the shared ReaderServiceState. Each handler reads one set of
 * form fields from the query and body, and answers a plain OK reply or a 400 naming what was
 * wrong; most check all their input before changing anything. Item edits go through
 * ReaderAccount's stream, add and remove methods, while subscribing to an unknown address creates
 * the feed and fills it with generated items from the state's hooks or the sample generator.
 */
#include "support/JSON/SBJson.h"
#include "tools/FormFields.h"
#include "tools/ReaderItemId.h"
#include "tools/ReaderRoute.h"
#include "tools/SampleAccountGenerator.h"
#include "tools/XmlObjectWriter.h"

#include <QUrl>

namespace tavik {

namespace {

using Access = ReaderRoute::Access;

FormFields formOf(const TestHttpRequest &request)
{
    // Both the query string and the body are passed, so handlers read a single set of fields.
    return FormFields::ofRequest(request.query, request.body);
}

QList<SampleItem *> itemsOf(const FormFields &fields, ReaderAccount &account)
{
    QList<SampleItem *> items;
    // One unknown or unparsable i= empties the whole list, so callers refuse the request instead
    // of editing some items; no i= at all also gives an empty list.
    for (const QString &text : fields.values(QStringLiteral("i"))) {
        const auto id = ReaderItemId::parse(text);
        SampleItem *item = id ? account.item(*id) : nullptr;
        if (!item)
            return {};
        items.append(item);
    }
    return items;
}

// Subscription edits and quick-add hex-encode a value that was already
// escaped, so after the form's own decoding it may still be escaped once.
SampleFeed *feedOf(ReaderAccount &account, const QString &value)
{
    // The value is tried as given first and then decoded once more, so a feed is found whether its
    // id arrives escaped once or twice.
    if (SampleFeed *feed = account.feed(value))
        return feed;
    return account.feed(percentDecoded(value));
}

TestHttpResponse editTag(const TestHttpRequest &request, ReaderServiceState &state)
{
    ReaderAccount &account = *state.account;
    const FormFields fields = formOf(request);
    const QList<SampleItem *> items = itemsOf(fields, account);
    if (items.isEmpty())
        return badRequest("unknown item");
    QStringList added, removed;
    for (const QString &stream : fields.values(QStringLiteral("a"))) {
        // Only the user's own streams are accepted, stored under the key ownKey gives; one foreign
        // stream in a= or r= refuses the request before any item changes.
        const auto key = account.ownKey(stream);
        if (!key)
            return badRequest("not the user's own stream");
        added.append(*key);
    }
    for (const QString &stream : fields.values(QStringLiteral("r"))) {
        const auto key = account.ownKey(stream);
        if (!key)
            return badRequest("not the user's own stream");
        removed.append(*key);
    }
    // Removals run before additions on each item, so a stream in both r= and a= ends up added.
    const qint64 now = currentUsec(state);
    for (SampleItem *item : items) {
        for (const QString &key : removed)
            account.removeStream(*item, key, now);
        for (const QString &key : added) {
            account.addStream(*item, key, now);
            // Adding a label that is not a folder also registers it as a tag; mid(6) strips
            // "label/".
            if (key.startsWith(QLatin1String("label/")) && !account.isFolder(key.mid(6)))
                account.addTag(key.mid(6));
            // Liking records the user in likers once, and removing like takes the user out, so
            // likers follow the like state.
            if (key == QLatin1String("state/com.google/like")
                && !item->likers.contains(account.user().userId))
                item->likers.append(account.user().userId);
        }
        if (removed.contains(QStringLiteral("state/com.google/like")))
            item->likers.removeAll(account.user().userId);
    }
    return okReply();
}

TestHttpResponse editComment(const TestHttpRequest &request, ReaderServiceState &state)
{
    const FormFields fields = formOf(request);
    const QList<SampleItem *> items = itemsOf(fields, *state.account);
    const QString text = fields.value(QStringLiteral("comment"));
    // Only adding a non-empty comment to exactly one item is supported.
    if (fields.value(QStringLiteral("action")) != QLatin1String("addcomment") || items.size() != 1
        || text.isEmpty())
        return badRequest("unsupported comment edit");
    const SampleUser &user = state.account->user();
    // The counter is shared with newItemId, so comment ids and new item ids never draw the same
    // number in one run.
    const SampleComment comment { QStringLiteral("n%1").arg(state.nextNoteNumber++), user.userId,
                                  user.name, text, currentUsec(state) };
    items.first()->comments.append(comment);
    const QVariantMap reply { { QStringLiteral("commentId"), comment.id },
                              { QStringLiteral("plainContent"), comment.text },
                              { QStringLiteral("htmlContent"), xmlEscaped(comment.text) } };
    return jsonReply(JSONRepresentation(reply).toUtf8());
}

qint64 newItemId(ReaderServiceState &state)
{
    // Deterministic per run, well away from the generated ids' pattern.
    qint64 id = 0x7a00000000000000LL + state.nextNoteNumber++;
    // The counter keeps moving until the id is free in the account, so an existing item is never
    // overwritten.
    while (state.account->item(id))
        id = 0x7a00000000000000LL + state.nextNoteNumber++;
    return id;
}

// Two forms: a shared link with a note (url=, annotation=, srcTitle=) and a
// note of the user's own (snippet=, title=).
TestHttpResponse editItem(const TestHttpRequest &request, ReaderServiceState &state)
{
    ReaderAccount &account = *state.account;
    const FormFields fields = formOf(request);
    // A url field, even an empty one, selects the shared-link form.
    const bool isLink = fields.contains(QStringLiteral("url"));
    const QString snippet = fields.value(QStringLiteral("snippet"));
    const QString title = fields.value(QStringLiteral("title"));
    // A snippet or a title is required; a post with neither is refused.
    if (snippet.isEmpty() && title.isEmpty())
        return badRequest("nothing to post");
    const SampleUser &user = account.user();
    const qint64 now = currentUsec(state);
    SampleItem item;
    item.id = newItemId(state);
    item.streamId = QStringLiteral("user/%1/source/com.google/%2")
                        .arg(user.userId, isLink ? QStringLiteral("link") : QStringLiteral("post"));
    item.originTitle = isLink ? fields.value(QStringLiteral("srcTitle")) : user.name;
    item.originHtmlUrl = isLink ? fields.value(QStringLiteral("srcUrl")) : QString();
    item.title = title;
    item.link = isLink ? fields.value(QStringLiteral("url")) : QString();
    item.author = user.name;
    // A link's snippet is stored as given, as HTML; a note's snippet is escaped with xmlEscaped
    // and wrapped in one paragraph.
    item.body = isLink ? snippet : QStringLiteral("<p>%1</p>").arg(xmlEscaped(snippet));
    item.crawlUsec = now;
    // New items start in created, read, and post or link, all at the current time; created is what
    // deleteItem later checks.
    const QStringList states { QStringLiteral("created"), QStringLiteral("read"),
                               isLink ? QStringLiteral("link") : QStringLiteral("post") };
    for (const QString &name : states)
        item.streams.insert(QStringLiteral("state/com.google/") + name, now);
    // Only share=true puts the item in broadcast.
    if (fields.value(QStringLiteral("share")) == QLatin1String("true"))
        item.streams.insert(QStringLiteral("state/com.google/broadcast"), now);
    if (const QString note = fields.value(QStringLiteral("annotation")); !note.isEmpty())
        item.annotations.append({ user.userId, user.name, note });
    account.addItem(item);
    return okReply();
}

TestHttpResponse deleteItem(const TestHttpRequest &request, ReaderServiceState &state)
{
    const QList<SampleItem *> items = itemsOf(formOf(request), *state.account);
    // Only a single item carrying created, one made through item/edit or a seeded note of the
    // user's, can be deleted.
    if (items.size() != 1
        || !items.first()->streams.contains(QStringLiteral("state/com.google/created")))
        return badRequest("only the user's own items can be deleted");
    state.account->removeItem(items.first()->id);
    return okReply();
}

SampleFeed &subscribe(ReaderServiceState &state, const QString &address, const QString &title)
{
    ReaderAccount &account = *state.account;
    // The stream id is "feed/" plus the address; a feed already known is resubscribed and kept
    // with its items, folders and title, and the given title is ignored then.
    const QString streamId = QStringLiteral("feed/") + address;
    if (SampleFeed *known = account.feed(streamId)) {
        known->subscribed = true;
        return *known;
    }
    const QUrl url(address);
    SampleFeed feed;
    feed.streamId = streamId;
    feed.title = title.isEmpty() ? url.host() : title;
    feed.htmlUrl = url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char('/');
    feed.sortId = ReaderAccount::sortIdFor(streamId);
    // Five items are generated for the new feed: by the state's makeNewFeedItems hook when set,
    // otherwise by the sample generator, numbered by the newFeedNumber hook when that is set.
    if (state.makeNewFeedItems)
        state.makeNewFeedItems(account, feed, 5, currentUsec(state));
    else
        SampleAccountGenerator::addItemsForNewFeed(
            account, feed, 5, currentUsec(state),
            state.newFeedNumber ? std::optional<int>(state.newFeedNumber(feed)) : std::nullopt);
    // The feed is appended only after its items are made, and the returned reference is to the
    // list's last element, valid until the feed list next changes.
    account.feeds().append(feed);
    return account.feeds().last();
}

TestHttpResponse editSubscription(const TestHttpRequest &request, ReaderServiceState &state)
{
    ReaderAccount &account = *state.account;
    const FormFields fields = formOf(request);
    const QString action = fields.value(QStringLiteral("ac"));
    const QStringList streams = fields.values(QStringLiteral("s"));
    if (streams.isEmpty())
        return badRequest("no stream");
    if (action == QLatin1String("subscribe")) {
        for (const QString &stream : streams) {
            // A stream naming a known feed is used as is; otherwise it is decoded once more, the
            // same two tries feedOf makes.
            const QString id = account.feed(stream) ? stream : percentDecoded(stream);
            if (!id.startsWith(QLatin1String("feed/")))
                return badRequest("not a feed");
            // Streams are subscribed one by one, so those before a stream refused as "not a feed"
            // stay subscribed.
            subscribe(state, id.mid(5), fields.value(QStringLiteral("t")));
        }
        return okReply();
    }
    QList<SampleFeed *> feeds;
    for (const QString &stream : streams) {
        SampleFeed *feed = feedOf(account, stream);
        // Every other action needs each stream to be a currently subscribed feed; one that is not
        // refuses the request before any feed changes.
        if (!feed || !feed->subscribed)
            return badRequest("not subscribed");
        feeds.append(feed);
    }
    if (action == QLatin1String("unsubscribe")) {
        for (SampleFeed *feed : feeds) {
            // Unsubscribing clears the folders too, so a later subscribe brings the feed back with
            // no folders.
            feed->subscribed = false;
            feed->folders.clear();
        }
        return okReply();
    }
    if (action != QLatin1String("edit"))
        return badRequest("unknown action");
    // Labels come escaped once, so the form's own decoding gives the name:
    // a "%" in it is the name's text. Adding a label a feed already has (a
    // folder renamed onto another's name) leaves it there once.
    QStringList add, remove;
    for (const QString &stream : fields.values(QStringLiteral("a"))) {
        const auto label = account.labelOf(stream);
        // An empty label name is refused in a= but allowed in r=, where it removes only an empty
        // folder name.
        if (!label || label->isEmpty())
            return badRequest("not a label");
        add.append(*label);
    }
    for (const QString &stream : fields.values(QStringLiteral("r"))) {
        const auto label = account.labelOf(stream);
        if (!label)
            return badRequest("not a label");
        remove.append(*label);
    }
    // Removals run first on each feed, so a label in both r= and a= stays, and the contains check
    // keeps it once.
    for (SampleFeed *feed : feeds) {
        for (const QString &label : remove)
            feed->folders.removeAll(label);
        for (const QString &label : add) {
            if (!feed->folders.contains(label))
                feed->folders.append(label);
        }
        // A present t= renames every listed feed; an empty t= sets an empty title.
        if (fields.contains(QStringLiteral("t")))
            feed->title = fields.value(QStringLiteral("t"));
    }
    return okReply();
}

// Answers JSON although the client asks for XML: that is what it reads.
TestHttpResponse quickAdd(const TestHttpRequest &request, ReaderServiceState &state)
{
    QString address = percentDecoded(formOf(request).value(QStringLiteral("quickadd")));
    if (address.startsWith(QLatin1String("feed/")))
        address = address.mid(5);
    const QUrl url(address, QUrl::StrictMode);
    QVariantMap reply { { QStringLiteral("query"), address } };
    // Only an address valid under strict parsing, with a host and an http or https scheme,
    // subscribes; anything else answers numResults 0 and changes nothing.
    if (url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        const SampleFeed &feed = subscribe(state, address, QString());
        reply.insert(QStringLiteral("numResults"), qint64(1));
        reply.insert(QStringLiteral("streamId"), feed.streamId);
    } else {
        reply.insert(QStringLiteral("numResults"), qint64(0));
    }
    return jsonReply(JSONRepresentation(reply).toUtf8());
}

// Deleting a label is idempotent: a label that nothing carries any more (a
// folder whose feeds a rename has just moved) is deleted all the same.
TestHttpResponse disableTag(const TestHttpRequest &request, ReaderServiceState &state)
{
    const QString stream = formOf(request).value(QStringLiteral("s"));
    // The label is tried as sent, then decoded once more.
    auto label = state.account->labelOf(stream);
    if (!label)
        label = state.account->labelOf(percentDecoded(stream));
    // disableLabel is called whether or not any feed or item still carries the label.
    if (!label || label->isEmpty())
        return badRequest("not a label");
    state.account->disableLabel(*label);
    return okReply();
}

// Only items crawled at or before ts (microseconds) are marked, so that
// items that arrived after the user looked stay unread.
TestHttpResponse markAllAsRead(const TestHttpRequest &request, ReaderServiceState &state)
{
    const FormFields fields = formOf(request);
    const QString stream = fields.value(QStringLiteral("s"));
    if (stream.isEmpty())
        return badRequest("no stream");
    bool ok = false;
    // A missing or non-numeric ts uses the current time, so everything crawled so far is marked.
    const qint64 ts = fields.value(QStringLiteral("ts")).toLongLong(&ok);
    const qint64 now = currentUsec(state);
    state.account->markAllAsRead(stream, ok ? ts : now, now);
    return okReply();
}

} // namespace

QList<ReaderRoute> readerWriteRoutes()
{
    const QByteArray api = "/reader/api/0/";
    // Every write route shares this access rule, so each needs both tokens.
    const Access access = Access::BearerAndEditToken;
    return {
        { "POST", api + "edit-tag", false, access, editTag },
        { "POST", api + "comment/edit", false, access, editComment },
        { "POST", api + "item/edit", false, access, editItem },
        { "POST", api + "item/delete", false, access, deleteItem },
        { "POST", api + "subscription/edit", false, access, editSubscription },
        { "POST", api + "subscription/quickadd", false, access, quickAdd },
        { "POST", api + "disable-tag", false, access, disableTag },
        { "POST", api + "mark-all-as-read", false, access, markAllAsRead },
    };
}

} // namespace tavik
