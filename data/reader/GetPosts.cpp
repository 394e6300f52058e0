#include "data/reader/GetPosts.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "platform/UserDefaults.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

namespace {
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();
}

namespace tavik {

GetPosts::GetPosts()
    : m_isAsc(UserDefaults::standardUserDefaults().boolForKey(
        QStringLiteral("articlestablesortbydateasc")))
{ }

QString GetPosts::encodedHexString(const QString &text)
{
    return ReaderEscaping::encodedHexString(text);
}

QString GetPosts::streamPathAndQuery(const QString &streamId, const QString &number,
                                     const QString &cont, bool showOnlyUnread, bool oldestFirst)
{
    const QString order = oldestFirst ? QStringLiteral("&r=o") : QString();
    const bool hasFilter = streamId.contains(QLatin1String("?xt="));
    const bool hasContinuationQuery = streamId.contains(QLatin1String("?co=true"));
    const bool withCont = !cont.isEmpty();
    const QString base = QStringLiteral("/reader/atom/");

    if (hasContinuationQuery || hasFilter) {
        // The id's own query must survive, so only the characters that
        // cannot stand in the path are escaped.
        const QString stream = ReaderEscaping::escapedStreamId(streamId);
        const QString number_ = hasContinuationQuery ? QString() : QStringLiteral("&n=") + number;
        const QString contPart = withCont ? QStringLiteral("&c=") + cont : QString();
        return base + stream + number_ + contPart + QStringLiteral("&ann=false") + order;
    }
    const QString unread
        = showOnlyUnread ? QStringLiteral("&xt=user/-/state/com.google/read") : QString();
    const QString contPart = withCont ? QStringLiteral("&c=") + cont : QString();
    return base + ReaderEscaping::escapedStreamPath(streamId) + QStringLiteral("?n=") + number
        + contPart + QStringLiteral("&client=scroll") + unread + QStringLiteral("&ann=false")
        + order;
}

QString GetPosts::getPosts(const QString &streamId, const QString &number, const QString &cont,
                           bool ignAsc)
{
    const bool showOnlyUnread
        = UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showonlyunread"));
    HttpRequest request;
    request.url = ReaderRequest::atomUrl(
        streamPathAndQuery(streamId, number, cont, showOnlyUnread, m_isAsc && !ignAsc));
    request.timeoutInterval = ReaderRequest::AtomStreamTimeout;
    request.handleCookies = false;
    request.replyKind = ReplyKind::ItemContents;
    // The stream endpoint takes the old login header, empty, and never the
    // bearer token: this request is not signed.
    request.headers.set("Authorization", "GoogleLogin auth=");
    ReaderRequest::addListHeaders(request);
    DDLogInfo(QStringLiteral("sendSynchronousRequest: %1").arg(redactUrlForLog(request.url)));
    const HttpResult result = ReaderRequest::withBodyAsUtf8(HttpTransport::send(request));
    if (!result.hasReply() || result.reply().body.isEmpty())
        return QStringLiteral("");
    // What is not UTF-8 even so reads as U+FFFD.
    return QString::fromUtf8(result.reply().body);
}

QString GetPosts::getPostsDataForIDs(const QString &idList)
{
    const QByteArray reply = getPostsDataForIDsUtf8(idList);
    if (reply.isNull())
        return {};
    if (reply.isEmpty())
        return QStringLiteral("");
    return QString::fromUtf8(reply);
}

QByteArray GetPosts::getPostsDataForIDsUtf8(const QString &idList)
{
    return getPostsDataForIDsUtf8(idList, m_googcon ? m_googcon->getToken() : QStringLiteral(""));
}

QByteArray GetPosts::getPostsDataForIDsUtf8(const QString &idList, const QString &token)
{
    HttpRequest request = ReaderRequest::postForm(
        ReaderRequest::readerUrl(QStringLiteral("/reader/api/0/stream/items/contents?ann=false")),
        idList + QStringLiteral("output=atom&T=") + token, ReplyKind::ItemContents);
    ReaderRequest::addListHeaders(request);
    HttpResult result
        = m_googcon ? m_googcon->sendRequest(request, {}) : HttpTransport::send(request);
    // A failure status is no answer, whatever text comes with it: the items
    // asked for are neither there nor gone. A reply that is not all UTF-8
    // (one item's bytes, or a reply cut in the middle of a character) still
    // holds the other items whole: the parser reads what is not as U+FFFD.
    if (!result.hasReply() || result.reply().statusCode / 100 != 2)
        return {};
    if (result.reply().body.isEmpty())
        return QByteArray("");
    return result.reply().body;
}

} // namespace tavik
