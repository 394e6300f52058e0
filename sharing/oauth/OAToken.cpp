/*
 * Reads a token reply body into an OAToken. Only the first "oauth_token" and the first
 * "oauth_token_secret" are kept.
 */
#include "sharing/oauth/OAToken.h"

#include "sharing/oauth/OAuthSigner.h"

namespace tavik {

OAToken OAToken::fromHTTPResponseBody(const QString &body)
{
    OAToken token;
    for (const OAuthSigner::Parameter &pair : OAuthSigner::decodedPairs(body.toUtf8())) {
        // The isNull checks mean a repeated name never overwrites the value already taken.
        if (pair.name == QLatin1String("oauth_token") && token.key.isNull())
            token.key = pair.value;
        else if (pair.name == QLatin1String("oauth_token_secret") && token.secret.isNull())
            token.secret = pair.value;
    }
    return token;
}

} // namespace tavik
