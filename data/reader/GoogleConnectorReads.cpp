// The read operations of the reader service client: lists with their archive
// fall-back, item ids, search, likers, item contents, user info, the URL
// shortener and the replay of queued writes.
#include "data/archives/ListReplyArchive.h"
#include "data/archives/OfflineWriteQueue.h"
#include "data/parsers/ItemDetailsParser.h"
#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/ListReplyFallback.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "platform/UserDefaults.h"
#include "support/JSON/SBJson.h"
#include "support/http/UrlError.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

namespace {
// Builds GET or form-POST requests to the reader service through ReaderRequest and sends them with
// sendRequest. The reply body comes back as bytes, as text or parsed. Lists that have an archive
// are described by an ArchivedListRead record: fetchListReply fetches the list, archivedListText
// decides whether the reply is usable, and ListReplyFallback picks between the reply and the
// archived copy. The user's id is cached in m_selfUserID under m_mutex after the first successful
// fetch. Queued writes are replayed through replaySavedRequest, which reports unacceptable
// addresses, accepted sends, cancelled sends and failures as separate outcomes.
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();

// Only a reply with this status is used when a read sets onlyWithStatusOk. Any other status is
// treated as refused, and the archive is used instead.
constexpr int HttpStatusOk = 200;

// A reply's text, "" when no reply came.
QString replyText(const QByteArray &utf8)
{
    // sendReadUtf8 returns an empty array when no reply came. As a result, an empty body and a
    // missing reply cannot be told apart here.
    return utf8.isEmpty() ? QStringLiteral("") : QString::fromUtf8(utf8);
}
} // namespace

namespace tavik {

QString GoogleConnector::sendRead(const QString &pathAndQuery, ReplyKind kind, bool listHeaders,
                                  const RequestOptions &options)
{
    return replyText(sendReadUtf8(pathAndQuery, kind, listHeaders, options));
}

QByteArray GoogleConnector::sendReadUtf8(const QString &pathAndQuery, ReplyKind kind,
                                         bool listHeaders, const RequestOptions &options)
{
    // List headers are added only for reads that ask for them. The options pass through to
    // sendRequest unchanged.
    HttpRequest request = ReaderRequest::get(ReaderRequest::readerUrl(pathAndQuery), kind);
    if (listHeaders)
        ReaderRequest::addListHeaders(request);
    const HttpResult result = sendRequest(request, options);
    return result.hasReply() ? result.reply().body : QByteArray();
}

QString GoogleConnector::fetchArchivedList(const ArchivedListRead &read)
{
    return archivedListText(read, fetchListReply(read));
}

// No reply gives a default ListReply. A reply of any status is kept with its body and status code,
// so archivedListText can judge it.
ListReply GoogleConnector::fetchListReply(const ArchivedListRead &read)
{
    HttpRequest request
        = ReaderRequest::get(ReaderRequest::readerUrl(read.pathAndQuery), read.kind);
    ReaderRequest::addListHeaders(request);
    RequestOptions options;
    options.authExpiredHook = read.authExpiredHook;
    const HttpResult result = sendRequest(request, options);
    if (!result.hasReply())
        return {};
    return { true, result.reply().body, result.reply().statusCode };
}

QString GoogleConnector::archivedListText(const ArchivedListRead &read, const ListReply &reply)
{
    // A read marked emptyWithoutReply gives "" when no reply came, and the archive is never
    // consulted.
    if (read.emptyWithoutReply && !reply.answered)
        return QStringLiteral("");
    // A refused reply is passed on as an empty body, so ListReplyFallback falls back to the
    // archived copy. Two cases count as refused: a 404 on a read with onlyWithStatusOk, and a body
    // that names nothing on a read with emptyIsNoAnswer.
    const bool refused = (read.onlyWithStatusOk && reply.statusCode != HttpStatusOk)
        || (read.emptyIsNoAnswer && ListReplyFallback::namesNothing(reply.body));
    return ListReplyFallback::textForReply(refused ? QByteArray() : reply.body, read.archiveKey,
                                           *listReplyArchive(), !read.keptWhenApplied);
}

ArchivedListRead GoogleConnector::subscriptionListRead()
{
    // Designated initialisers: every field not named here keeps its default.
    return { .pathAndQuery = QStringLiteral("/reader/api/0/subscription/list"),
             .archiveKey = QStringLiteral("allSubscriptions"),
             .kind = ReplyKind::SubscriptionList,
             .keptWhenApplied = true };
}

ArchivedListRead GoogleConnector::foldersOrderRead()
{
    // Positional initialisation: the two booleans fill whichever fields follow archiveKey in the
    // struct's declaration. Reordering ArchivedListRead's members therefore changes what this read
    // means.
    return { QStringLiteral("/reader/api/0/preference/stream/list"),
             QStringLiteral("subscriptionsOrder"), false, true, ReplyKind::List };
}

QString GoogleConnector::getSubscriptionList()
{
    return fetchArchivedList(subscriptionListRead());
}

QString GoogleConnector::getFoldersOrder()
{
    return fetchArchivedList(foldersOrderRead());
}

QStringList GoogleConnector::getJSONIDsForFeed(const QString &query, const QString &since,
                                               const QString &number)
{
    Q_UNUSED(since) // the request takes no lower bound
    return genericIDsOfJSONList(getJSONIDsUtf8ForFeed(query, number));
}

QByteArray GoogleConnector::getJSONIDsUtf8ForFeed(const QString &query, const QString &number)
{
    // query is pasted in front of "n=" as it stands, so a non-empty query must end with its own
    // '&'. For example, "s=feed/x&" with number "20" gives "?s=feed/x&n=20".
    return sendReadUtf8(
        QStringLiteral("/reader/api/0/stream/items/ids?%1n=%2&output=json").arg(query, number),
        ReplyKind::IdList, true, {});
}

QStringList GoogleConnector::genericIDsOfJSONList(const QByteArray &utf8)
{
    QStringList ids;
    // Returns the genericID of each record, in the order the parser gives them.
    for (const ItemIdRecord &record : ItemIdListParser::parseIDsFromJSON(utf8))
        ids.append(record.genericID);
    return ids;
}

QString GoogleConnector::getIDsForFeedAsJSON(const QString &query, const QString &since,
                                             const QString &number)
{
    return replyText(getIDsForFeedAsJSONUtf8(query, since, number));
}

QByteArray GoogleConnector::getIDsForFeedAsJSONUtf8(const QString &query, const QString &since,
                                                    const QString &number)
{
    // The arguments fill %1 to %3 in order: query, number, since. The query again needs its own
    // trailing '&', and since goes into ot= unchanged.
    return sendReadUtf8(
        QStringLiteral("/reader/api/0/stream/items/ids?%1n=%2&ot=%3&output=json&co=true"
                       "&client=scroll&includeAllDirectStreamIds=true")
            .arg(query, number, since),
        ReplyKind::IdList, true, {});
}

QString GoogleConnector::getIDsForFeed(const QString &query, const QString &since,
                                       const QString &number)
{
    return replyText(getIDsForFeedUtf8(query, since, number));
}

QByteArray GoogleConnector::getIDsForFeedUtf8(const QString &query, const QString &since,
                                              const QString &number)
{
    // This is the same request as the JSON variant without output=json, so the reply comes in the
    // service's default format.
    return sendReadUtf8(QStringLiteral("/reader/api/0/stream/items/ids?%1n=%2&ot=%3&co=true"
                                       "&client=scroll&includeAllDirectStreamIds=true")
                            .arg(query, number, since),
                        ReplyKind::IdList, true, {});
}

QString GoogleConnector::getIDSForSearch(const QString &query)
{
    // The stored searchIn scope, when set, is added as a form-encoded "&s=" part. Without it, the
    // search carries no scope parameter.
    const QString scope
        = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("searchIn"));
    const QString scopePart
        = scope.isEmpty() ? QString() : QStringLiteral("&s=") + ReaderEscaping::formValue(scope);
    RequestOptions options;
    options.activity = true;
    return sendRead(
        QStringLiteral("/reader/api/0/search/items/ids?q=%1&num=50%2&output=xml&client=scroll")
            .arg(ReaderEscaping::formValue(query), scopePart),
        ReplyKind::IdList, false, options);
}

QString GoogleConnector::getLikesForPost(const QString &itemId)
{
    RequestOptions options;
    options.activity = true;
    return sendRead(QStringLiteral("/reader/api/0/item/likers?i=%1&output=xml&client=scroll")
                        .arg(ReaderEscaping::formValue(itemId)),
                    ReplyKind::IdList, false, options);
}

std::optional<QList<ArticlePtr>> GoogleConnector::getItemDetails(const QStringList &itemIds)
{
    set_contid(QString());
    QString ids;
    // Ids are appended as they are, without form-encoding, each as "&i=". The body then reads
    // "T=<token>&i=a&i=b", and an empty list sends the token alone.
    for (const QString &id : itemIds)
        ids += QStringLiteral("&i=") + id;
    // A new token is fetched on every call, before the request is built.
    const QString token = getToken();
    HttpRequest request = ReaderRequest::postForm(
        ReaderRequest::readerUrl(
            QStringLiteral("/reader/api/0/stream/items/contents?client=scroll")),
        QStringLiteral("T=") + ReaderEscaping::formValue(token) + ids, ReplyKind::ItemContents);
    const HttpResult result = sendRequest(request, {});
    // nullopt separates "no reply" from a reply that the parser turns into an empty list.
    if (!result.hasReply())
        return std::nullopt;
    return ItemDetailsParser::parse(result.reply().body);
}

QString GoogleConnector::getFriendsString()
{
    return sendRead(QStringLiteral("/reader/api/0/friend/list"), ReplyKind::List, true, {});
}

bool GoogleConnector::isConnected()
{
    // The check passes only when the user-info reply begins with the expected XML object. Any
    // other text, including "" when no reply came, counts as not connected.
    return sendRead(QStringLiteral("/reader/api/0/user-info?output=xml"), ReplyKind::Small, false,
                    {})
        .startsWith(QLatin1String("<object><string name"));
}

// The cached id is returned without a request. While the cache is empty, each call sends one fetch
// until a fill succeeds.
QString GoogleConnector::selfUserID()
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_selfUserID.isEmpty())
            return m_selfUserID;
    }
    fillSelfUserID();
    QMutexLocker locker(&m_mutex);
    return m_selfUserID.isEmpty() ? QStringLiteral("") : m_selfUserID;
}

void GoogleConnector::fillSelfUserID()
{
    const QString text = sendRead(QStringLiteral("/reader/api/0/user-info?output=json"),
                                  ReplyKind::Small, false, {});
    // The id is accepted as a JSON string or integer, so 12345 becomes "12345". Any other type, or
    // a reply that is not an object, leaves the cache empty.
    const QVariant userId = JSONValue(text).toMap().value(QStringLiteral("userId"));
    QString id;
    if (userId.typeId() == QMetaType::QString)
        id = userId.toString();
    else if (userId.typeId() == QMetaType::LongLong)
        id = QString::number(userId.toLongLong());
    if (id.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    // The first fill wins; threads that asked at the same time got the same id.
    if (m_selfUserID.isEmpty())
        m_selfUserID = id;
}

QString GoogleConnector::shortenURL(const QString &longUrl)
{
    HttpRequest request;
    // The request is built field by field because its body is JSON rather than a form.
    request.url = ReaderRequest::shortenerUrl(QStringLiteral("/urlshortener/v1/url"));
    request.method = QByteArrayLiteral("POST");
    request.replyKind = ReplyKind::Small;
    request.timeoutInterval = ReaderRequest::DefaultTimeout;
    request.headers.set("Content-Type", "application/json");
    // Written by the JSON writer: a quote or backslash in the address stays
    // inside its string.
    request.body
        = JSONRepresentation(QVariantMap { { QStringLiteral("longUrl"), longUrl } }).toUtf8();
    RequestOptions options;
    options.authExpiredHook = false;
    const HttpResult result = sendRequest(request, options);
    if (!result.hasReply())
        return QStringLiteral("");
    const QVariant reply = JSONValue(result.reply().body);
    // The result is taken only from a JSON object whose kind is "urlshortener#url" and whose id is
    // a string. Anything else, including no reply, gives "".
    if (reply.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("");
    const QVariantMap map = reply.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    if (map.value(QStringLiteral("kind")).toString() != QLatin1String("urlshortener#url")
        || id.typeId() != QMetaType::QString)
        return QStringLiteral("");
    return id.toString();
}

GoogleConnector::ReplayOutcome GoogleConnector::replaySavedRequest(const QString &url,
                                                                   const QString &body)
{
    // An address the write queue does not accept is reported as Refused without being sent.
    // sendSavedRequestToURL counts that outcome as finished.
    if (!OfflineWriteQueue::isReplayableURL(url)) {
        DDLogWarn(QStringLiteral("queued write to %1 retired unsent: not the reader service")
                      .arg(redactUrlForLog(QUrl(url))));
        return ReplayOutcome::Refused;
    }
    // Held until the method returns, across the token fetch and the send alike.
    const WriteUnderWay underWay(*this, url);
    const QString token = getToken();
    // The token is appended directly to the saved body with no separator, so the saved body must
    // already end with the token field's name. The URL is parsed in strict mode.
    HttpRequest request = ReaderRequest::postForm(QUrl(url, QUrl::StrictMode), body + token);
    request.timeoutInterval = ReaderRequest::ReplayTimeout;
    request.handleCookies = true;
    RequestOptions options;
    options.authExpiredHook = false;
    options.activity = true;
    const HttpResult result = sendRequest(request, options);
    if (ReaderRequest::isAcceptedWriteReply(result))
        return ReplayOutcome::Accepted;
    // Only a send that got no reply and ended with a cancelled error counts as Cancelled. A
    // refused reply and any other transport error both count as Failed.
    return !result.hasReply() && result.error().code() == UrlError::Cancelled
        ? ReplayOutcome::Cancelled
        : ReplayOutcome::Failed;
}

bool GoogleConnector::sendSavedRequestToURL(const QString &url, const QString &body)
{
    const ReplayOutcome outcome = replaySavedRequest(url, body);
    // Accepted and Refused both give true, since either way the queued write is finished.
    // Cancelled and Failed both give false.
    return outcome == ReplayOutcome::Accepted || outcome == ReplayOutcome::Refused;
}

} // namespace tavik
