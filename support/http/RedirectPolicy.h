#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QByteArray>
#include <QUrl>

namespace tavik {

// How a redirect is followed, and where it is not. A pure decision: the
// transport only carries it out.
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

    // Whether the request holds a secret: marked so by whoever put one in,
    // a bearer token or a password in "Authorization" (the Atom stream's
    // empty "GoogleLogin auth=" is neither), or a form body with an edit token
    // ("T=" as a field), however the request was built.
    static bool carriesSecret(const HttpRequest &request);

    // Whether a request may go to `url` at all: a request with a secret goes
    // only over https, or plain http to a loopback address.
    static Error checkDestination(const HttpRequest &request, const QUrl &url);

    // The request that follows `current` after a redirect reply. Refused:
    // any scheme other than http and https (-1002), a step down from https
    // to http (-1022), and for a request with a secret any other origin
    // (scheme, host or port) or a destination checkDestination refuses
    // (-1022), so that nothing is re-sent to a server the secret was not
    // meant for. The method follows the request's RedirectMethod.
    // "Authorization" is dropped as soon as scheme, host or port change.
    static Decision follow(const HttpRequest &current, int statusCode, const QByteArray &location);
};

} // namespace tavik
