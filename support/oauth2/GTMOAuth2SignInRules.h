#pragma once

#include "support/http/HttpRequest.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tavik {

// The decisions of the OAuth 2.0 sign-in that depend only on their inputs:
// what the authorisation request carries, which page may end the flow and
// with what, when the clock is too wrong to try.
class GTMOAuth2SignInRules
{
public:
    GTMOAuth2SignInRules() = delete;

    // 2011-01-01 00:00:00 UTC. A clock before it cannot be right, and the
    // provider's pages refuse such a client with errors the user cannot act on.
    static const QDateTime EarliestPlausibleClock;
    static bool isSystemClockPlausible(const QDateTime &now);

    // "response_type", "client_id", "scope" (when set) and "redirect_uri"
    // (when set), then `additional`. Without a client id, or without a
    // redirect URI, only `additional`.
    static QVariantMap authorizationParameters(const QString &clientID, const QString &redirectURI,
                                               const QString &scope, const QVariantMap &additional);
    // `url` with `paramString` appended to its query ("&" between them when
    // both are there); an empty query leaves out the "?".
    static HttpRequest mutableURLRequestWithURL(const QUrl &url, const QString &paramString);

    // The scope with `extra` added after a blank, unless it is among the
    // scope's blank-separated entries already.
    static QString scopeAddingScope(const QString &scope, const QString &extra);

    // The out-of-band way to end the flow: the page title's text after its
    // last blank, URL-encoded. Only "code" and "error" are taken, the
    // rest of what the page put there is dropped; empty unless one of them
    // has a value.
    static QVariantMap responseFromTitle(const QString &title);
    // The same keys from a redirect's query.
    static QVariantMap responseFromQuery(const QString &query);

    // Whether a request goes to the registered redirect URI: same host and
    // path, or the whole URL when the request has no host or no path.
    static bool isRedirectToURI(const QUrl &requestURL, const QString &redirectURI);

    // Whether the page showing is the provider's own: the authorisation
    // URL's scheme, host and port, and https (plain http only to a loopback
    // provider). Another site in the sheet must not be able to end the flow
    // with a title of its choosing.
    static bool isProviderPage(const QUrl &pageURL, const QUrl &authorizationURL);

    // Whether a failed load is the authorisation page itself (host and path).
    static bool isAuthorizationPage(const QUrl &url, const QUrl &authorizationURL);

    // The user's e-mail is fetched when the authorisation page belongs to
    // the provider: its host ends with "." and the provider's main domain,
    // or is the configured accounts host itself (a loopback provider).
    static bool shouldFetchUserEmail(const QUrl &authorizationURL, const QUrl &accountsBaseURL);
    // "google.com" for "accounts.google.com"; an address or a single label
    // stands for itself.
    static QString mainDomainOfHost(const QString &host);

    // Links that ask for a new window go to the desktop's browser, but only
    // web links: never a file, a script or another program's scheme.
    static bool mayOpenInBrowser(const QUrl &url);

    // The token a revocation names: the refresh token, which ends the whole
    // grant, or the access token when the account holds only that.
    static QString revocationToken(const QString &refreshToken, const QString &accessToken);
};

} // namespace tavik
