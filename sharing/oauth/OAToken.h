#pragma once

#include <QString>

namespace tavik {

// An OAuth 1.0a token (request or access) with its secret.
struct OAToken
{
    QString key;
    QString secret;

    // From a token reply body: the form pairs "oauth_token" and
    // "oauth_token_secret", percent-decoded; null fields when missing.
    static OAToken fromHTTPResponseBody(const QString &body);

    bool isUsable() const { return !key.isEmpty() && !secret.isEmpty(); }
};

} // namespace tavik
