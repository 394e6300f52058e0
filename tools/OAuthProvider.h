#pragma once

#include "tools/TestHttpRequest.h"
#include "tools/TestHttpResponse.h"

#include <QHash>
#include <QString>

namespace tavik {

// The stand-in's OAuth 2.0 provider for one account: the consent page that
// hands out a code the out-of-band way (in its title), the token endpoint
// (authorization_code and refresh_token grants), revocation and user-info.
// Tokens are opaque random strings; only tokens issued here are accepted.
class OAuthProvider
{
public:
    static constexpr qint64 AccessTokenLifetimeSec = 3600;

    OAuthProvider(QString userId, QString email);

    // GET /o/oauth2/auth: grants at once (there is nobody to ask). With the
    // out-of-band redirect URI the page's title is "Success code=<code>";
    // with another redirect URI the browser is sent there with ?code=.
    TestHttpResponse authorizationPage(const TestHttpRequest &request);
    // POST /o/oauth2/token
    TestHttpResponse tokenEndpoint(const TestHttpRequest &request);
    // POST (or GET) /o/oauth2/revoke with token=: ends the refresh token
    // and every access token issued from it.
    TestHttpResponse revocation(const TestHttpRequest &request);
    // GET /oauth2/v1/userinfo with a bearer token.
    TestHttpResponse userInfo(const TestHttpRequest &request);

    // Whether the request carries "Authorization: Bearer <live token>".
    bool isAuthorized(const TestHttpRequest &request) const;

    // For tests and the demo: a fresh code, or a refresh/access token pair
    // as if the consent and the token request had happened.
    QString issueCode();
    QPair<QString, QString> issueTokens();
    // Every access token issued so far expires now (refresh tokens stay).
    void expireAccessTokens();

private:
    QString newAccessToken(const QString &refreshToken);

    QString m_userId;
    QString m_email;
    QHash<QString, bool> m_codes; // code -> still unused
    QHash<QString, bool> m_refreshTokens; // token -> live
    struct AccessToken
    {
        QString refreshToken;
        qint64 expiresAtMsec = 0;
    };
    QHash<QString, AccessToken> m_accessTokens;
};

} // namespace tavik
