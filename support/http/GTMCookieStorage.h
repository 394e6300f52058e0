#pragma once

#include "support/http/HttpHeaders.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QUrl>
#include <optional>

namespace tavik {

// A cookie jar of the fetcher's own, kept apart from the transport's, so
// that a sign-in page or a group of fetchers sees only its own cookies.
// Every operation is serialised by one lock, so a jar may be shared by any
// number of threads.
//
// Cookies are stored the way cookiesFromResponseHeaders() leaves them: a
// domain with a leading "." for a cookie that named a Domain (it also
// covers the subdomains), the bare host for a host-only cookie.
class GTMCookieStorage
{
public:
    GTMCookieStorage() = default;
    GTMCookieStorage(const GTMCookieStorage &) = delete;
    GTMCookieStorage &operator=(const GTMCookieStorage &) = delete;

    // Each cookie with a name, domain and path replaces the stored one of
    // the same name, domain and path; one whose expiry has passed only
    // removes it.
    void setCookies(const QList<QNetworkCookie> &cookies);
    // The cookies to send to `url`, in storage order; empty when none match.
    QList<QNetworkCookie> cookiesForURL(const QUrl &url);
    void deleteCookie(const QNetworkCookie &cookie);
    std::optional<QNetworkCookie> cookieMatchingCookie(const QNetworkCookie &cookie);
    void removeExpiredCookies();
    void removeAllCookies();
    QList<QNetworkCookie> cookies() const;

    // The "Cookie" header value for these cookies ("a=1; b=2").
    static QByteArray cookieHeaderValue(const QList<QNetworkCookie> &cookies);

    // The cookies of every "Set-Cookie" field of a reply from `url`, with
    // domain and path defaulted from the URL. A cookie whose Domain the
    // replying host does not belong to is refused, so one site cannot plant
    // cookies for another.
    static QList<QNetworkCookie> cookiesFromResponseHeaders(const HttpHeaders &headers,
                                                            const QUrl &url);

    // Whether a cookie stored with `cookieDomain` goes to `host`. A bare
    // domain is host-only; a leading "." also admits subdomains, on label
    // boundaries ("ample.com" is no part of "example.com"). The platform
    // keeps cookies of "localhost" as "localhost.local".
    static bool domainMatches(const QString &host, const QString &cookieDomain);
    // Whether a cookie of `cookiePath` goes to a request for `requestPath`:
    // equal, or a prefix that ends at a "/" ("/a" covers "/a/b", not "/ab").
    static bool pathMatches(const QString &requestPath, const QString &cookiePath);
    static bool cookieMatchesURL(const QNetworkCookie &cookie, const QUrl &url);

private:
    void removeExpiredCookiesLocked(const QDateTime &now);

    mutable QMutex m_lock;
    QList<QNetworkCookie> m_cookies;
};

} // namespace tavik
