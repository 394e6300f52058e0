/*
 * Runs one blocking GET for the photo lookups and returns its body as text. The activity start and
 * stop notifications bracket the request, with the client's name as object. A request whose
 * address holds the key is flagged as carrying a secret, and the address is logged only after
 * redaction.
 */
#include "sharing/shorteners/PhotoLookup.h"

#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "sharing/common/SharingRequest.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

QString PhotoLookup::fetch(const QString &clientName, const QUrl &url, Key key)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The stop notification is posted after send returns, whatever the result, so each start is
    // matched by a stop.
    center.postNotification(GoogleConnector::NetworkActivityStartNotification, clientName);
    HttpRequest request = SharingRequest::get(url, Timeout);
    if (key == Key::InAddress)
        SharingRequest::markCarriesSecret(request);
    // redactUrlForLog keeps a key in the query out of the log.
    DDLogInfo(QStringLiteral("sendSynchronousRequest: %1").arg(redactUrlForLog(url)));
    const HttpResult result = SharingRequest::send(request);
    center.postNotification(GoogleConnector::NetworkActivityStopNotification, clientName);
    return SharingRequest::replyText(result);
}

} // namespace tavik
