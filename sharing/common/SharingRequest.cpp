/*
 * Builds the HTTP requests the sharing clients send, starting from the reader service's request
 * shape and replacing its deadline with the sharing one, then sends them through HttpTransport
 * with a redacted log line.
 */
#include "sharing/common/SharingRequest.h"

#include "data/reader/ReaderRequest.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

// The reader service's request shape (no cookies, a form content type) with
// the sharing services' own deadline.
HttpRequest SharingRequest::get(const QUrl &url, double timeout)
{
    HttpRequest request = ReaderRequest::get(url, ReplyKind::Small);
    request.timeoutInterval = timeout;
    return request;
}

HttpRequest SharingRequest::postForm(const QUrl &url, const QByteArray &body)
{
    HttpRequest request = ReaderRequest::postForm(url, QString());
    request.timeoutInterval = Timeout;
    // Set after the reader shape is built, so this body replaces whatever that shape held.
    request.body = body;
    return request;
}

void SharingRequest::markCarriesSecret(HttpRequest &request)
{
    request.carriesSecret = true;
}

HttpResult SharingRequest::send(const HttpRequest &request)
{
    // Logged only at verbose level, with the address passed through redactUrlForLog first.
    DDLogVerbose(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method),
                                             redactUrlForLog(request.url)));
    return HttpTransport::send(request);
}

QString SharingRequest::replyText(const HttpResult &result)
{
    // A transport failure has no reply; the null string it gives here can be told apart from an
    // empty body with isNull().
    if (!result.hasReply())
        return QString();
    return QString::fromUtf8(result.reply().body);
}

} // namespace tavik
