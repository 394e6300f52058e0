#pragma once

#include "platform/Error.h"

#include <QString>
#include <QUrl>

namespace tavik {

// The error domain of the OAuth 2.0 authentication and its sign-in. Errors of
// the token request itself (HTTP status, connection) keep their own domains.
class GTMOAuth2Errors
{
public:
    GTMOAuth2Errors() = delete;

    static const QString ErrorDomain; // "com.google.GTMOAuth2"
    // The provider's JSON error reply added to a failed token request.
    static const QString ErrorJSONKey; // "json"
    // The URL of the request that could not be signed (no query, no user info).
    static const QString ErrorRequestKey; // "request"
    // The provider's error string when the sign-in page ended without a code.
    static const QString ErrorMessageKey; // "error"

    enum Code : int {
        // The user closed the sign-in window before the flow ended.
        WindowClosed = -1000,
        // No access token to sign with; also a sign-in page that gave no code.
        AuthorizationFailed = -1001,
        // The request may not carry the token: not https, or not an endpoint
        // that the program signs.
        UnauthorizableRequest = -1004,
    };

    static Error error(int code, const QUrl &requestUrl = {});
};

} // namespace tavik
