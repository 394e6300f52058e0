/*
 * Builds the table of read routes for the reader service. Each handler reads its fields from the
 * request's query, or from the query and the body, with FormFields, and takes its data from the
 * account held in ReaderServiceState, mostly through ReaderStreamQuery. ReaderListReplies or
 * ReaderItemReplies turn that data into XML, JSON, plain text, Atom or OPML, which the handler
 * wraps in a reply. The token route stores each token it issues in state.editTokens, and
 * ReaderService's dispatcher checks T= against that table for routes marked BearerAndEditToken.
 */
#include "support/JSON/SBJson.h"
#include "tools/FormFields.h"
#include "tools/ReaderItemId.h"
#include "tools/ReaderItemReplies.h"
#include "tools/ReaderListReplies.h"
#include "tools/ReaderRoute.h"
#include "tools/ReaderStreamQuery.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace tavik {

namespace {

using Access = ReaderRoute::Access;

// Thirty minutes in milliseconds. A token's expiry is its issue time plus this, and
// ReaderServiceState::isValidEditToken compares that expiry with the current time.
const qint64 EditTokenLifetimeMsec = 30 * 60 * 1000;

// The token is returned as plain text and stays in state.editTokens under its expiry. If the same
// token is drawn again, the insert only moves that expiry.
TestHttpResponse editToken(const TestHttpRequest &, ReaderServiceState &state)
{
    // 57 characters, the length of the service's tokens.
    QString token;
    // Holds 64 characters before the terminating null, and bounded(64) yields 0 to 63, so the null
    // is never picked.
    static const char alphabet[]
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (int i = 0; i < 57; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]);
    state.editTokens.insert(token, QDateTime::currentMSecsSinceEpoch() + EditTokenLifetimeMsec);
    return TestHttpResponse::text(200, token.toLatin1());
}

TestHttpResponse userInfoReply(const TestHttpRequest &request, ReaderServiceState &state)
{
    // "xml" and "json" choose those formats; any other value, or no output field at all, gets the
    // plain-text form.
    const QString output = FormFields(request.query).value(QStringLiteral("output"));
    if (output == QLatin1String("xml"))
        return xmlReply(ReaderListReplies::userInfoXml(*state.account));
    if (output == QLatin1String("json"))
        return jsonReply(ReaderListReplies::userInfoJson(*state.account));
    return TestHttpResponse::text(200, ReaderListReplies::userInfoPlain(*state.account));
}

TestHttpResponse itemIds(const TestHttpRequest &request, ReaderServiceState &state)
{
    const FormFields fields(request.query);
    const ReaderStreamQuery query = ReaderStreamQuery::fromFields(fields, 20);
    // The JSON form lists the page's items, while the XML form lists the page's changes, so the
    // two outputs can hold different entries for the same query.
    if (fields.value(QStringLiteral("output")) == QLatin1String("json"))
        return jsonReply(ReaderListReplies::itemIdsJson(query.items(*state.account)));
    return xmlReply(ReaderListReplies::itemIdsXml(query.changes(*state.account)));
}

TestHttpResponse searchItems(const TestHttpRequest &request, ReaderServiceState &state)
{
    const FormFields fields(request.query);
    bool ok = false;
    // If num is missing, not a number, zero or negative, the count is 20. For example, "abc" sets
    // ok to false and "-5" fails count > 0, so both give 20, while "50" gives 50.
    const int count = fields.value(QStringLiteral("num")).toInt(&ok);
    return xmlReply(ReaderListReplies::searchResults(
        *state.account, fields.value(QStringLiteral("q")), fields.value(QStringLiteral("s")),
        ok && count > 0 ? count : 20));
}

TestHttpResponse itemLikers(const TestHttpRequest &request, ReaderServiceState &state)
{
    // An id that fails to parse and an id the account does not hold both get the same 400 reply.
    const auto id = ReaderItemId::parse(FormFields(request.query).value(QStringLiteral("i")));
    const SampleItem *item = id ? state.account->item(*id) : nullptr;
    if (!item)
        return badRequest("unknown item");
    return xmlReply(ReaderListReplies::likers(*state.account, *item));
}

// Items by id, in the order asked; Atom with output=atom, JSON otherwise.
TestHttpResponse itemContents(const TestHttpRequest &request, ReaderServiceState &state)
{
    // The i values can come in a GET query or a POST form body, since both routes for this path
    // share the handler.
    const FormFields fields = FormFields::ofRequest(request.query, request.body);
    QList<const SampleItem *> items;
    // Ids are taken in the order asked. Ids that fail to parse or are unknown are skipped
    // silently, and a repeated id is kept each time.
    for (const QString &text : fields.values(QStringLiteral("i"))) {
        const auto id = ReaderItemId::parse(text);
        // The cap counts only items actually added. With itemsPerReply 2 and ids [a, bad, b, c], a
        // and b are added, bad is skipped, and the loop stops when it reaches c.
        if (state.itemsPerReply > 0 && items.size() >= state.itemsPerReply)
            break;
        if (const SampleItem *item = id ? state.account->item(*id) : nullptr)
            items.append(item);
    }
    if (fields.value(QStringLiteral("output")) != QLatin1String("atom"))
        return jsonReply(ReaderItemReplies::itemsJson(*state.account, items, state.baseUrl));
    // Friends' shared items are asked for with rs=...broadcast-friends; the
    // self link then names that stream, which tells the client to keep only
    // entries with a via link.
    const QString context = fields.value(QStringLiteral("rs"));
    ReaderItemReplies::AtomContext atom;
    atom.baseUrl = state.baseUrl;
    atom.title = context.isEmpty() ? QStringLiteral("items") : context;
    atom.selfHref = state.baseUrl
        + (context.isEmpty() ? QStringLiteral("/reader/api/0/stream/items/contents")
                             : QStringLiteral("/reader/atom/") + context);
    // When via links are not asked for, the alternate link is the website the items have in
    // common, as worked out by commonWebsite.
    atom.viaLinks = context.contains(QLatin1String("broadcast-friends"));
    if (!atom.viaLinks)
        atom.alternateHref = ReaderItemReplies::commonWebsite(items);
    return TestHttpResponse::text(200, ReaderItemReplies::atomFeed(*state.account, items, atom),
                                  "application/atom+xml; charset=utf-8");
}

// /reader/atom/<stream>: the stream id is the rest of the path, decoded once;
// a query it carried itself (?xt=, ?co=true) arrives as the request's query.
TestHttpResponse atomStream(const TestHttpRequest &request, ReaderServiceState &state)
{
    static const QByteArray prefix = "/reader/atom/";
    // The path is decoded exactly once, so "%2F" becomes "/" but "%252F" becomes "%2F" and stays
    // in the stream id as that text.
    const QString stream
        = QString::fromUtf8(QByteArray::fromPercentEncoding(request.path.mid(prefix.size())));
    const FormFields fields(request.query);
    ReaderStreamQuery query = ReaderStreamQuery::fromFields(fields, 20);
    // The stream from the path replaces any streams the query fields named.
    query.streams = { stream };
    const ReaderStreamQuery::Page page = query.items(*state.account);
    QList<const SampleItem *> items;
    for (const ReaderStreamQuery::Entry &entry : page.entries)
        items.append(entry.item);

    ReaderItemReplies::AtomContext atom;
    atom.baseUrl = state.baseUrl;
    atom.title = stream;
    // Uses the path as it arrived, still percent-encoded, and leaves out the query.
    atom.selfHref = state.baseUrl + QString::fromUtf8(request.path);
    atom.continuation = page.continuation;
    const QString canonical = state.account->canonicalStream(stream);
    // Via links are kept for friends' broadcast streams, but not for the friends-comments stream.
    // They are also kept for a broadcast state stream that ownKey does not claim as the account's
    // own.
    atom.viaLinks = (canonical.contains(QLatin1String("broadcast-friends"))
                     && !canonical.contains(QLatin1String("broadcast-friends-comments")))
        || (canonical.endsWith(QLatin1String("/state/com.google/broadcast"))
            && !state.account->ownKey(canonical));
    if (!atom.viaLinks)
        atom.alternateHref = ReaderItemReplies::commonWebsite(items);
    return TestHttpResponse::text(200, ReaderItemReplies::atomFeed(*state.account, items, atom),
                                  "application/atom+xml; charset=utf-8");
}

// Turns a writer that needs only the account into a Handler. The request is ignored, and the
// function pointer is captured by value.
ReaderRoute::Handler listOf(QByteArray (*writer)(const ReaderAccount &))
{
    return [writer](const TestHttpRequest &, ReaderServiceState &state) {
        return xmlReply(writer(*state.account));
    };
}

TestHttpResponse exportOpml(const TestHttpRequest &, ReaderServiceState &state)
{
    return TestHttpResponse::text(200, ReaderListReplies::subscriptionsOpml(*state.account),
                                  "text/x-opml; charset=utf-8");
}

} // namespace

QList<ReaderRoute> readerReadRoutes()
{
    using namespace ReaderListReplies;
    const QByteArray api = "/reader/api/0/";
    // routeFor takes the first route that fits both path and method. A GET to
    // stream/items/contents first meets the POST entry, which fits the path but not the method,
    // and then reaches the GET entry. Only the atom route matches by prefix, and only it needs no
    // bearer token.
    return {
        { "GET", api + "token", false, Access::Bearer, editToken },
        { "GET", api + "user-info", false, Access::Bearer, userInfoReply },
        { "GET", api + "subscription/list", false, Access::Bearer, listOf(subscriptionList) },
        { "GET", api + "preference/stream/list", false, Access::Bearer, listOf(preferenceStreams) },
        { "GET", api + "unread-count", false, Access::Bearer, listOf(unreadCounts) },
        { "GET", api + "tag/list", false, Access::Bearer, listOf(tagList) },
        { "GET", api + "friend/list", false, Access::Bearer, listOf(friendList) },
        { "GET", api + "stream/items/ids", false, Access::Bearer, itemIds },
        { "GET", api + "search/items/ids", false, Access::Bearer, searchItems },
        { "GET", api + "item/likers", false, Access::Bearer, itemLikers },
        { "POST", api + "stream/items/contents", false, Access::BearerAndEditToken, itemContents },
        { "GET", api + "stream/items/contents", false, Access::Bearer, itemContents },
        { "GET", api + "subscription/export", false, Access::Bearer, exportOpml },
        // The address the program's export command asks.
        { "GET", "/reader/subscriptions/export", false, Access::Bearer, exportOpml },
        // Signed with the old empty "GoogleLogin auth=" header only.
        { "GET", "/reader/atom/", true, Access::Open, atomStream },
    };
}

} // namespace tavik
