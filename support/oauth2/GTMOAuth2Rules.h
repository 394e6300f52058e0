#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tavik {

// The decisions of the OAuth 2.0 authentication that depend only on their
// inputs: when to refresh, which request may carry the token, what a token
// request sends.
class GTMOAuth2Rules
{
public:
    GTMOAuth2Rules() = delete;

    // A token closer than this to its expiry is refreshed before use, so
    // that a request signed now does not arrive with a dead token.
    static constexpr qint64 RefreshMarginSeconds = 960;

    // Refresh when a refresh token or assertion is held and the access token
    // is missing, has no known expiry, or expires in less than the margin.
    static bool shouldRefreshAccessToken(bool hasRefreshTokenOrAssertion, bool hasAccessToken,
                                         const QDateTime &expirationDate, const QDateTime &now);

    enum class Signing {
        Allowed,
        // Not https, and not the plain http to loopback that tests and the
        // demo use.
        RefusedScheme,
        // A host the token is not meant for (an enclosure's, a web page's).
        RefusedHost,
    };
    // The bearer token goes only to a registered endpoint that is signed
    // (the reader service and its URL shortener register themselves so, the
    // provider's API host too), and only over https, or over plain http to a
    // loopback address. `shouldAuthorizeAllRequests` widens nothing: what it
    // would add beyond that (plain http elsewhere) is never allowed.
    static Signing signingDecision(const QUrl &url, bool shouldAuthorizeAllRequests);

    // Token requests carry the client secret and the refresh token or code:
    // https, or plain http to a loopback address.
    static bool isAcceptableTokenURL(const QUrl &url);

    // "expires_in" as the provider sends it: a JSON number or a numeric
    // string. Nothing for a missing, zero, negative or non-numeric value.
    static std::optional<qint64> expiresInSeconds(const QVariant &value);

    struct TokenRequestInputs
    {
        QString refreshToken;
        QString code;
        QString assertion;
        QString redirectURI;
        QString scope;
        QString clientID;
        QString clientSecret;
        QVariantMap additionalParameters;
    };
    struct TokenRequest
    {
        QVariantMap parameters;
        // "refresh", "token" or "assertion".
        QString fetchType;
        // The fetcher's comment, to be filled with the token URL's host.
        QString commentFormat;
    };
    // The body of a token request by the first grant that applies (refresh
    // token, authorisation code, assertion); nothing when none is held.
    static std::optional<TokenRequest> tokenRequest(const TokenRequestInputs &inputs);

    static const QString JWTBearerGrantType; // "http://oauth.net/grant_type/jwt/1.0/bearer"
};

} // namespace tavik
