#include "support/oauth2/GTMOAuth2Rules.h"

#include "support/http/Endpoints.h"
#include "support/oauth2/OAuth2Provider.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace tavik {

const QString GTMOAuth2Rules::JWTBearerGrantType
    = QStringLiteral("http://oauth.net/grant_type/jwt/1.0/bearer");

bool GTMOAuth2Rules::shouldRefreshAccessToken(bool hasRefreshTokenOrAssertion, bool hasAccessToken,
                                              const QDateTime &expirationDate, const QDateTime &now)
{
    if (!hasRefreshTokenOrAssertion)
        return false;
    if (!hasAccessToken || !expirationDate.isValid())
        return true;
    return now.msecsTo(expirationDate) < RefreshMarginSeconds * 1000;
}

GTMOAuth2Rules::Signing GTMOAuth2Rules::signingDecision(const QUrl &url,
                                                        bool /*shouldAuthorizeAllRequests*/)
{
    // The provider's own signed endpoint is known before anything is asked;
    // the others are registered by the subsystems that talk to them.
    OAuth2Provider::registerEndpoints();
    // Plain http to loopback never leaves the machine, and an endpoint can
    // only be configured there for tests and the demo: it stands for https,
    // whatever the flag says, so that the stand-in services work like the
    // real ones.
    if (!Endpoints::isSecureOrLoopback(url))
        return Signing::RefusedScheme;
    return Endpoints::isSignedEndpoint(url) ? Signing::Allowed : Signing::RefusedHost;
}

bool GTMOAuth2Rules::isAcceptableTokenURL(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && Endpoints::isSecureOrLoopback(url);
}

std::optional<qint64> GTMOAuth2Rules::expiresInSeconds(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    // Integers, decimals ("3600.0") and their string forms alike.
    const double seconds = value.toString().trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 1) || seconds > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint64(seconds);
}

std::optional<GTMOAuth2Rules::TokenRequest>
GTMOAuth2Rules::tokenRequest(const TokenRequestInputs &inputs)
{
    TokenRequest request;
    QVariantMap &parameters = request.parameters;
    if (!inputs.refreshToken.isEmpty()) {
        parameters.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        parameters.insert(QStringLiteral("refresh_token"), inputs.refreshToken);
        request.fetchType = QStringLiteral("refresh");
        request.commentFormat = QStringLiteral("refresh token for %1");
    } else if (!inputs.code.isEmpty()) {
        parameters.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
        parameters.insert(QStringLiteral("code"), inputs.code);
        if (!inputs.redirectURI.isEmpty())
            parameters.insert(QStringLiteral("redirect_uri"), inputs.redirectURI);
        if (!inputs.scope.isEmpty())
            parameters.insert(QStringLiteral("scope"), inputs.scope);
        request.fetchType = QStringLiteral("token");
        request.commentFormat = QStringLiteral("fetch tokens for %1");
    } else if (!inputs.assertion.isEmpty()) {
        parameters.insert(QStringLiteral("assertion"), inputs.assertion);
        parameters.insert(QStringLiteral("grant_type"), JWTBearerGrantType);
        request.fetchType = QStringLiteral("assertion");
        request.commentFormat = QStringLiteral("fetch tokens for %1");
    } else {
        return std::nullopt;
    }
    if (!inputs.clientID.isEmpty())
        parameters.insert(QStringLiteral("client_id"), inputs.clientID);
    if (!inputs.clientSecret.isEmpty())
        parameters.insert(QStringLiteral("client_secret"), inputs.clientSecret);
    parameters.insert(inputs.additionalParameters);
    return request;
}

} // namespace tavik
