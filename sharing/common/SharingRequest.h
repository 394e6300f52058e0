#pragma once

#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QString>

namespace tavik {

// The request shape every sharing client sends: no cookies, a deadline, the
// reply read as UTF-8 whatever its status.
class SharingRequest
{
public:
    SharingRequest() = delete;

    // Seconds before a request without progress fails; an unanswered service
    // must not hold a send forever.
    static constexpr double Timeout = 15.0;

    static HttpRequest get(const QUrl &url, double timeout = Timeout);
    // "application/x-www-form-urlencoded".
    static HttpRequest postForm(const QUrl &url, const QByteArray &body);

    // For requests that carry a password, a Basic header, a signature or a
    // token: a redirect could hand them to another server, so they follow
    // redirects only within their origin, and only over https or loopback.
    static void markCarriesSecret(HttpRequest &request);

    // Sends, logging the address without its secrets.
    static HttpResult send(const HttpRequest &request);

    // The reply body as UTF-8 text, or a null string without a reply.
    static QString replyText(const HttpResult &result);
};

} // namespace tavik
