/*
 * Runs an in-memory OAuth 2.0 flow for a single account. Authorization codes, refresh tokens and
 * access tokens each live in their own hash: a code is exchanged once for a refresh and access
 * pair, a refresh token yields further access tokens, and revocation ends a refresh token together
 * with the access tokens issued from it. isAuthorized accepts a bearer token only if it was issued
 * here, has not expired and its refresh token is still live. Responses follow the OAuth JSON error
 * shape.
 */
#include "tools/OAuthProvider.h"

#include "support/JSON/SBJson.h"
#include "tools/FormFields.h"
#include "tools/XmlObjectWriter.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

namespace tavik {

namespace {

// The out-of-band redirect URI of the installed-app flow. With it, or with no redirect at all, the
// code goes into the page title instead of a redirect.
const QString OutOfBand = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");

// Draws 24 bytes (six 32-bit words) from the system generator; base64url without padding turns
// them into exactly 32 characters after the prefix.
QString randomToken(const char *prefix)
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 6);
    return QLatin1String(prefix)
        + QString::fromLatin1(
               bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TestHttpResponse json(int status, const QVariantMap &value)
{
    return TestHttpResponse::text(status, JSONRepresentation(value).toUtf8(),
                                  "application/json; charset=utf-8");
}

// Gives a body of the form {"error": "<code>"}, with the status chosen by the caller.
TestHttpResponse oauthError(int status, const char *error)
{
    return json(status, { { QStringLiteral("error"), QString::fromLatin1(error) } });
}

qint64 nowMsec()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

OAuthProvider::OAuthProvider(QString userId, QString email)
    : m_userId(std::move(userId))
    , m_email(std::move(email))
{ }

QString OAuthProvider::issueCode()
{
    const QString code = randomToken("4/");
    // The value true marks the code as still unused.
    m_codes.insert(code, true);
    return code;
}

QString OAuthProvider::newAccessToken(const QString &refreshToken)
{
    const QString token = randomToken("ya29.");
    // The expiry is in milliseconds: now plus 3600 × 1000.
    m_accessTokens.insert(token, { refreshToken, nowMsec() + AccessTokenLifetimeSec * 1000 });
    return token;
}

QPair<QString, QString> OAuthProvider::issueTokens()
{
    const QString refresh = randomToken("1/");
    m_refreshTokens.insert(refresh, true);
    return { refresh, newAccessToken(refresh) };
}

void OAuthProvider::expireAccessTokens()
{
    // Only the expiry is zeroed and the tokens stay known, so isAuthorized rejects them while
    // refresh-token grants still work.
    for (AccessToken &token : m_accessTokens)
        token.expiresAtMsec = 0;
}

TestHttpResponse OAuthProvider::authorizationPage(const TestHttpRequest &request)
{
    const FormFields fields(request.query);
    const QString redirect = fields.value(QStringLiteral("redirect_uri"));
    QString title;
    // A code is issued only with response_type=code and a non-empty client_id; otherwise the title
    // reports invalid_request.
    if (fields.value(QStringLiteral("response_type")) != QLatin1String("code")
        || fields.value(QStringLiteral("client_id")).isEmpty()) {
        title = QStringLiteral("Denied error=invalid_request");
    } else {
        const QString code = issueCode();
        if (!redirect.isEmpty() && redirect != OutOfBand) {
            QUrl target(redirect);
            // setQuery replaces any query the redirect URI already had. The "/" in the "4/" prefix
            // is percent-encoded as "%2F".
            target.setQuery(QStringLiteral("code=")
                            + QString::fromLatin1(QUrl::toPercentEncoding(code)));
            return TestHttpResponse::redirect(302, target.toEncoded());
        }
        // The client reads the text after the last blank as a form string.
        title
            = QStringLiteral("Success code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
    }
    // Both the title and the email are XML-escaped before they go into the HTML.
    const QString page
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1"
                         "</title></head><body><p>Signed in as %2. Access granted to "
                         "the stand-in reader service.</p></body></html>")
              .arg(xmlEscaped(title), xmlEscaped(m_email));
    return TestHttpResponse::text(200, page.toUtf8(), "text/html; charset=utf-8");
}

TestHttpResponse OAuthProvider::tokenEndpoint(const TestHttpRequest &request)
{
    if (request.method != "POST")
        return oauthError(405, "invalid_request");
    const FormFields fields(request.body);
    const QString grant = fields.value(QStringLiteral("grant_type"));
    if (grant == QLatin1String("authorization_code")) {
        const QString code = fields.value(QStringLiteral("code"));
        // value(code, false) makes unknown codes and already used codes fail alike with
        // invalid_grant.
        if (!m_codes.value(code, false))
            return oauthError(400, "invalid_grant");
        // The code stays in the hash but is marked used, so a repeated exchange also fails.
        m_codes.insert(code, false); // codes are good once
        const QString refresh = randomToken("1/");
        m_refreshTokens.insert(refresh, true);
        return json(200,
                    { { QStringLiteral("access_token"), newAccessToken(refresh) },
                      { QStringLiteral("token_type"), QStringLiteral("Bearer") },
                      { QStringLiteral("expires_in"), AccessTokenLifetimeSec },
                      { QStringLiteral("refresh_token"), refresh } });
    }
    if (grant == QLatin1String("refresh_token")) {
        const QString refresh = fields.value(QStringLiteral("refresh_token"));
        // Revoked refresh tokens are kept as false, so they are refused just like unknown ones.
        if (!m_refreshTokens.value(refresh, false))
            return oauthError(400, "invalid_grant");
        // A refresh grant returns no new refresh_token; the client keeps using the one it has.
        return json(200,
                    { { QStringLiteral("access_token"), newAccessToken(refresh) },
                      { QStringLiteral("token_type"), QStringLiteral("Bearer") },
                      { QStringLiteral("expires_in"), AccessTokenLifetimeSec } });
    }
    return oauthError(400, "unsupported_grant_type");
}

TestHttpResponse OAuthProvider::revocation(const TestHttpRequest &request)
{
    // The token may come in the query or in the body; when both carry it, the query's value is
    // used.
    const QString token
        = FormFields::ofRequest(request.query, request.body).value(QStringLiteral("token"));
    QString refresh;
    // A refresh token names itself. An access token is traced back to the refresh token it came
    // from, so revoking either one ends the whole family.
    if (m_refreshTokens.contains(token))
        refresh = token;
    else if (m_accessTokens.contains(token))
        refresh = m_accessTokens.value(token).refreshToken;
    else
        return oauthError(400, "invalid_token");
    m_refreshTokens.insert(refresh, false);
    for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();) {
        // Erases every access token issued from that refresh token, plus the named token itself.
        if (it->refreshToken == refresh || it.key() == token)
            it = m_accessTokens.erase(it);
        else
            ++it;
    }
    return TestHttpResponse::text(200, QByteArray(), "text/html; charset=utf-8");
}

TestHttpResponse OAuthProvider::userInfo(const TestHttpRequest &request)
{
    if (!isAuthorized(request))
        return oauthError(401, "invalid_token").withHeader("WWW-Authenticate", "Bearer");
    return json(200,
                { { QStringLiteral("id"), m_userId },
                  { QStringLiteral("email"), m_email },
                  { QStringLiteral("verified_email"), true } });
}

bool OAuthProvider::isAuthorized(const TestHttpRequest &request) const
{
    const QByteArray header = request.header("Authorization");
    // The "Bearer " prefix must match case-sensitively, and mid(7) skips exactly those seven
    // characters.
    if (!header.startsWith("Bearer "))
        return false;
    const auto found = m_accessTokens.constFind(QString::fromLatin1(header.mid(7).trimmed()));
    // All three must hold: the token is known, its expiry is still ahead, and its refresh token
    // has not been revoked.
    return found != m_accessTokens.cend() && found->expiresAtMsec > nowMsec()
        && m_refreshTokens.value(found->refreshToken, false);
}

} // namespace tavik
