#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QByteArray>
#include <QUrl>

namespace tavik {

// How a redirect is followed, the way browsers do it, and where it is not.
// A pure decision: the transport only carries it out.
class RedirectPolicy
{
public:
    // Beyond this many hops the request fails with -1007.
    static constexpr int MaximumRedirects = 16;

    struct Decision
    {
        // Null when the redirect is followed with `next`.
        Error error;
        HttpRequest next;
    };

    // Whether a reply with this status is a redirect to follow (301, 302,
    // 303, 307, 308) when it names a Location.
    static bool isRedirectStatus(int statusCode);

    // The request that follows `current` after a redirect reply. Refused:
    // any scheme other than http and https (-1002) and a step down from https
    // to http (-1022). 301 and 302 turn a POST into a GET and 303 turns
    // anything but GET and HEAD into a GET, dropping the body and the
    // headers that describe it; 307 and 308 resend method and body as they
    // were. "Authorization" is dropped as soon as scheme, host or port
    // change, so a bearer token never follows a redirect to another server.
    static Decision follow(const HttpRequest &current, int statusCode, const QByteArray &location);
};

} // namespace tavik
