/*
 * Builds reader-service URLs through the endpoint registry, always registering the reader
 * endpoints before a lookup, and shapes GET and form-POST requests from one template. The
 * remaining helpers judge replies: whether a write was accepted, where a bearer token may go,
 * which statuses refuse a token, and turning a body into UTF-8.
 */
#include "data/reader/ReaderRequest.h"

#include "data/parsers/ReplyEncoding.h"
#include "data/reader/ReaderEndpoints.h"
#include "support/http/Endpoints.h"

namespace tavik {

namespace {

QUrl endpointUrl(const QString &endpoint, const QString &pathAndQuery)
{
    // Registration must come before the lookup, or the reader names would not yet be in the
    // registry; call_once makes the repeated calls cheap.
    ReaderEndpoints::registerEndpoints();
    return Endpoints::url(endpoint, pathAndQuery);
}

} // namespace

QUrl ReaderRequest::readerUrl(const QString &pathAndQuery)
{
    return endpointUrl(ReaderEndpoints::Reader, pathAndQuery);
}

QUrl ReaderRequest::shortenerUrl(const QString &pathAndQuery)
{
    return endpointUrl(ReaderEndpoints::Shortener, pathAndQuery);
}

QUrl ReaderRequest::accountLoginUrl(const QString &pathAndQuery)
{
    return endpointUrl(ReaderEndpoints::AccountLogin, pathAndQuery);
}

QUrl ReaderRequest::atomUrl(const QString &pathAndQuery)
{
    // hasOverride is asked before endpointUrl runs, so registration has to happen here as well;
    // without an Atom override the path goes to the reader endpoint.
    ReaderEndpoints::registerEndpoints();
    return endpointUrl(Endpoints::hasOverride(ReaderEndpoints::Atom) ? ReaderEndpoints::Atom
                                                                     : ReaderEndpoints::Reader,
                       pathAndQuery);
}

HttpRequest ReaderRequest::get(const QUrl &url, ReplyKind kind)
{
    HttpRequest request;
    request.url = url;
    request.method = QByteArrayLiteral("GET");
    request.timeoutInterval = DefaultTimeout;
    request.handleCookies = false;
    request.replyKind = kind;
    return request;
}

HttpRequest ReaderRequest::postForm(const QUrl &url, const QString &body, ReplyKind kind)
{
    // POST starts from the GET template, so the time-out, cookie setting and reply kind stay the
    // same.
    HttpRequest request = get(url, kind);
    request.method = QByteArrayLiteral("POST");
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = body.toUtf8();
    return request;
}

void ReaderRequest::addListHeaders(HttpRequest &request)
{
    request.headers.set("Accept-Encoding", "gzip");
    request.headers.set("User-Agent", "Tavik 0.9/0.9 (gzip)");
}

bool ReaderRequest::isAcceptedWriteReply(const HttpResult &result)
{
    return result.hasReply() && result.reply().body == "OK";
}

bool ReaderRequest::mayCarryBearerToken(const QUrl &url)
{
    // An invalid URL, or one carrying user info, is refused before any endpoint matching.
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    ReaderEndpoints::registerEndpoints();
    return Endpoints::isSecureOrLoopback(url)
        && (Endpoints::matches(ReaderEndpoints::Reader, url)
            || Endpoints::matches(ReaderEndpoints::Shortener, url));
}

bool ReaderRequest::isTokenRefusal(int statusCode)
{
    // Example: 401 is a refusal, while 500 or 404 is not.
    return statusCode == 400 || statusCode == 401 || statusCode == 403;
}

HttpResult ReaderRequest::withBodyAsUtf8(HttpResult result)
{
    if (!result.hasReply())
        return result;
    const QByteArray contentType = result.reply().headers.value("Content-Type");
    const QByteArray body = ReplyEncoding::bodyAsUtf8(result.reply().body, contentType);
    // The same data pointer means bodyAsUtf8 returned the original bytes, so the result is passed
    // back unchanged instead of being rebuilt.
    if (body.constData() == result.reply().body.constData())
        return result;
    HttpReply reply = result.reply();
    reply.body = body;
    return HttpResult(std::move(reply));
}

} // namespace tavik
