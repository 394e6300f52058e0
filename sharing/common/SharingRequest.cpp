#include "sharing/common/SharingRequest.h"

#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

HttpRequest SharingRequest::get(const QUrl &url, double timeout)
{
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeout;
    request.handleCookies = false;
    return request;
}

HttpRequest SharingRequest::postForm(const QUrl &url, const QByteArray &body)
{
    HttpRequest request = get(url);
    request.method = QByteArrayLiteral("POST");
    request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    request.body = body;
    return request;
}

void SharingRequest::markCarriesSecret(HttpRequest &request)
{
    request.followRedirects = false;
}

HttpResult SharingRequest::send(const HttpRequest &request)
{
    DDLogVerbose(QStringLiteral("%1 %2").arg(QString::fromLatin1(request.method),
                                             redactUrlForLog(request.url)));
    return HttpTransport::send(request);
}

QString SharingRequest::replyText(const HttpResult &result)
{
    if (!result.hasReply())
        return QString();
    return QString::fromUtf8(result.reply().body);
}

} // namespace tavik
