/*
 * Pure functions of the sign-in flow, each answering from its arguments alone with no shared
 * state. They build the authorisation parameters and request URL, read a code or error out of a
 * page title or a redirect query, and decide which URLs count as the redirect, the provider's own
 * page or a link for the browser. They also pick the token to revoke. The title and query readers
 * share takeCodeAndError, which filters the form-decoded map from OAuth2FormEncoding, while the
 * page checks rely on UrlOrigin and Endpoints for origin and transport rules.
 */
#include "support/oauth2/GTMOAuth2SignInRules.h"

#include "support/http/Endpoints.h"
#include "support/http/UrlOrigin.h"
#include "support/oauth2/OAuth2FormEncoding.h"

#include <QHostAddress>
#include <QStringList>

namespace tavik {

namespace {

const QString CodeKey = QStringLiteral("code");
const QString ErrorKey = QStringLiteral("error");

// Copies only "code" and "error", and only when non-empty, so "code=&state=x" yields an empty map,
// the same as a page with no answer at all.
QVariantMap takeCodeAndError(const QVariantMap &response)
{
    QVariantMap taken;
    for (const QString &key : { CodeKey, ErrorKey }) {
        const QString value = response.value(key).toString();
        if (!value.isEmpty())
            taken.insert(key, value);
    }
    return taken;
}

} // namespace

const QDateTime GTMOAuth2SignInRules::EarliestPlausibleClock
    = QDateTime::fromSecsSinceEpoch(1293840000, Qt::UTC);

bool GTMOAuth2SignInRules::isSystemClockPlausible(const QDateTime &now)
{
    return now > EarliestPlausibleClock;
}

QVariantMap GTMOAuth2SignInRules::authorizationParameters(const QString &clientID,
                                                          const QString &redirectURI,
                                                          const QString &scope,
                                                          const QVariantMap &additional)
{
    QVariantMap parameters;
    // The standard keys need both a client id and a redirect URI; with only one of them set, the
    // result holds just `additional`.
    if (!clientID.isEmpty() && !redirectURI.isEmpty()) {
        parameters.insert(QStringLiteral("response_type"), CodeKey);
        parameters.insert(QStringLiteral("client_id"), clientID);
        if (!scope.isEmpty())
            parameters.insert(QStringLiteral("scope"), scope);
        parameters.insert(QStringLiteral("redirect_uri"), redirectURI);
    }
    // Inserting a whole map overwrites existing keys, so a "scope" entry in `additional` replaces
    // the computed scope.
    parameters.insert(additional);
    return parameters;
}

HttpRequest GTMOAuth2SignInRules::mutableURLRequestWithURL(const QUrl &url,
                                                           const QString &paramString)
{
    QString query = url.query(QUrl::FullyEncoded);
    if (!paramString.isEmpty())
        query = query.isEmpty() ? paramString : query + QLatin1Char('&') + paramString;

    // Rebuilt from scheme, host, port and path only, so any user info or fragment of `url` is
    // dropped.
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    text += url.path(QUrl::FullyEncoded);
    if (!query.isEmpty())
        text += QLatin1Char('?') + query;

    HttpRequest request;
    request.url = QUrl::fromEncoded(text.toUtf8());
    return request;
}

QString GTMOAuth2SignInRules::scopeAddingScope(const QString &scope, const QString &extra)
{
    // Membership is by whole entry, so adding "email" to "email profile" changes nothing, while
    // adding "mail" appends it.
    if (extra.isEmpty() || scope.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(extra))
        return scope;
    return scope.isEmpty() ? extra : scope + QLatin1Char(' ') + extra;
}

QVariantMap GTMOAuth2SignInRules::responseFromTitle(const QString &title)
{
    // Only the text after the last blank is parsed: the title "Success code=xyz" parses
    // "code=xyz", and a title without a blank gives an empty map.
    const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    return takeCodeAndError(OAuth2FormEncoding::dictionaryWithResponseString(title.mid(blank + 1)));
}

QVariantMap GTMOAuth2SignInRules::responseFromQuery(const QString &query)
{
    return takeCodeAndError(OAuth2FormEncoding::dictionaryWithResponseString(query));
}

bool GTMOAuth2SignInRules::isRedirectToURI(const QUrl &requestURL, const QString &redirectURI)
{
    if (requestURL.isEmpty() || redirectURI.isEmpty())
        return false;
    const QUrl redirectURL(redirectURI);
    // A URN redirect such as the out-of-band one has no host, so it must equal the whole request
    // URL.
    if (requestURL.host().isEmpty() || requestURL.path().isEmpty())
        return requestURL == redirectURL;
    // The host is compared without regard to case and the path exactly; scheme, port and query are
    // ignored, so a redirect carrying "?code=..." still matches.
    return requestURL.host().compare(redirectURL.host(), Qt::CaseInsensitive) == 0
        && requestURL.path() == redirectURL.path();
}

bool GTMOAuth2SignInRules::isProviderPage(const QUrl &pageURL, const QUrl &authorizationURL)
{
    // The empty-host test turns away pages such as about:blank before any origin comparison.
    if (!pageURL.isValid() || pageURL.host().isEmpty()
        || !UrlOrigin::isSameOrigin(pageURL, authorizationURL))
        return false;
    return Endpoints::isSecureOrLoopback(pageURL);
}

bool GTMOAuth2SignInRules::isAuthorizationPage(const QUrl &url, const QUrl &authorizationURL)
{
    return !url.isEmpty() && url.host().compare(authorizationURL.host(), Qt::CaseInsensitive) == 0
        && url.path() == authorizationURL.path();
}

QString GTMOAuth2SignInRules::mainDomainOfHost(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return host;
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() <= 2)
        return host;
    // Keeps the last two labels, so "a.b.example.org" gives "example.org".
    return labels.mid(labels.size() - 2).join(QLatin1Char('.'));
}

bool GTMOAuth2SignInRules::shouldFetchUserEmail(const QUrl &authorizationURL,
                                                const QUrl &accountsBaseURL)
{
    const QString host = authorizationURL.host().toLower();
    const QString accountsHost = accountsBaseURL.host().toLower();
    if (host.isEmpty() || accountsHost.isEmpty())
        return false;
    // The exact match covers a loopback accounts host, whose main domain is itself; otherwise the
    // suffix check needs the leading ".", so "evilexample.com" does not pass for "example.com".
    return host == accountsHost || host.endsWith(QLatin1Char('.') + mainDomainOfHost(accountsHost));
}

bool GTMOAuth2SignInRules::mayOpenInBrowser(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is lowercased first, so "HTTPS:" links pass; a URL without a host is refused
    // whatever its scheme.
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString GTMOAuth2SignInRules::revocationToken(const QString &refreshToken,
                                              const QString &accessToken)
{
    // An empty refresh token falls back to the access token, and when both are empty the result is
    // empty.
    return refreshToken.isEmpty() ? accessToken : refreshToken;
}

} // namespace tavik
