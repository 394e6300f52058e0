#include "data/reader/ReaderRequest.h"

#include "support/http/Endpoints.h"

namespace tavik {

namespace {
const QString ReaderEndpoint = QStringLiteral("reader");
const QString AtomEndpoint = QStringLiteral("atom");
const QString ShortenerEndpoint = QStringLiteral("shortener");
} // namespace

QUrl ReaderRequest::readerUrl(const QString &pathAndQuery)
{
    return Endpoints::url(ReaderEndpoint, pathAndQuery);
}

QUrl ReaderRequest::atomUrl(const QString &pathAndQuery)
{
    return Endpoints::url(Endpoints::hasOverride(AtomEndpoint) ? AtomEndpoint : ReaderEndpoint,
                          pathAndQuery);
}

HttpRequest ReaderRequest::get(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.method = QByteArrayLiteral("GET");
    request.timeoutInterval = DefaultTimeout;
    request.handleCookies = false;
    return request;
}

HttpRequest ReaderRequest::postForm(const QUrl &url, const QString &body)
{
    HttpRequest request = get(url);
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
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    return Endpoints::isSecureOrLoopback(url)
        && (Endpoints::matches(ReaderEndpoint, url) || Endpoints::matches(ShortenerEndpoint, url));
}

bool ReaderRequest::isTokenRefusal(int statusCode)
{
    return statusCode == 400 || statusCode == 401 || statusCode == 403;
}

} // namespace tavik
