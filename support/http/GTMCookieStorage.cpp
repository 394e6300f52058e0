#include "support/http/GTMCookieStorage.h"

#include <QHostAddress>

namespace tavik {

namespace {

bool isExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

bool sameIdentity(const QNetworkCookie &a, const QNetworkCookie &b)
{
    return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

bool isIpAddress(const QString &host)
{
    return !QHostAddress(host).isNull();
}

// The directory of the request path, as a browser defaults it.
QString defaultPath(const QUrl &url)
{
    const QString path = url.path();
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')) || lastSlash <= 0)
        return QStringLiteral("/");
    return path.left(lastSlash);
}

} // namespace

void GTMCookieStorage::setCookies(const QList<QNetworkCookie> &cookies)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker locker(&m_lock);
    removeExpiredCookiesLocked(now);
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.name().isEmpty() || cookie.domain().isEmpty() || cookie.path().isEmpty())
            continue;
        m_cookies.removeIf(
            [&](const QNetworkCookie &stored) { return sameIdentity(stored, cookie); });
        if (!isExpired(cookie, now))
            m_cookies.append(cookie);
    }
}

QList<QNetworkCookie> GTMCookieStorage::cookiesForURL(const QUrl &url)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker locker(&m_lock);
    removeExpiredCookiesLocked(now);
    QList<QNetworkCookie> matches;
    for (const QNetworkCookie &cookie : std::as_const(m_cookies)) {
        if (cookieMatchesURL(cookie, url))
            matches.append(cookie);
    }
    return matches;
}

void GTMCookieStorage::deleteCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_lock);
    m_cookies.removeIf([&](const QNetworkCookie &stored) { return sameIdentity(stored, cookie); });
}

std::optional<QNetworkCookie> GTMCookieStorage::cookieMatchingCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_lock);
    for (const QNetworkCookie &stored : std::as_const(m_cookies)) {
        if (sameIdentity(stored, cookie))
            return stored;
    }
    return std::nullopt;
}

void GTMCookieStorage::removeExpiredCookies()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker locker(&m_lock);
    removeExpiredCookiesLocked(now);
}

void GTMCookieStorage::removeAllCookies()
{
    QMutexLocker locker(&m_lock);
    m_cookies.clear();
}

QList<QNetworkCookie> GTMCookieStorage::cookies() const
{
    QMutexLocker locker(&m_lock);
    return m_cookies;
}

void GTMCookieStorage::removeExpiredCookiesLocked(const QDateTime &now)
{
    m_cookies.removeIf([&](const QNetworkCookie &cookie) { return isExpired(cookie, now); });
}

QByteArray GTMCookieStorage::cookieHeaderValue(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> pairs;
    for (const QNetworkCookie &cookie : cookies)
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return pairs.join("; ");
}

QList<QNetworkCookie> GTMCookieStorage::cookiesFromResponseHeaders(const HttpHeaders &headers,
                                                                   const QUrl &url)
{
    const QString host = url.host().toLower();
    QList<QNetworkCookie> accepted;
    for (const HttpHeaders::Field &field : headers.fields()) {
        if (field.first.compare("Set-Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(field.second)) {
            if (cookie.path().isEmpty() || !cookie.path().startsWith(QLatin1Char('/')))
                cookie.setPath(defaultPath(url));
            if (cookie.domain().isEmpty()) {
                cookie.setDomain(host);
            } else {
                QString domain = cookie.domain().toLower();
                if (!domain.startsWith(QLatin1Char('.')))
                    domain.prepend(QLatin1Char('.'));
                // A Domain naming the host itself is honoured on an IP
                // address only as a host-only cookie.
                if (domain.mid(1) == host && isIpAddress(host))
                    domain = host;
                if (!domainMatches(host, domain))
                    continue;
                cookie.setDomain(domain);
            }
            accepted.append(cookie);
        }
    }
    return accepted;
}

bool GTMCookieStorage::domainMatches(const QString &host, const QString &cookieDomain)
{
    const QString lowerHost = host.toLower();
    const QString domain = cookieDomain.toLower();
    if (lowerHost == QLatin1String("localhost"))
        return domain == QLatin1String("localhost") || domain == QLatin1String("localhost.local")
            || domain == QLatin1String(".localhost") || domain == QLatin1String(".localhost.local");
    if (!domain.startsWith(QLatin1Char('.')))
        return lowerHost == domain;
    const QString bare = domain.mid(1);
    if (bare.isEmpty())
        return false;
    if (lowerHost == bare)
        return true;
    return lowerHost.endsWith(domain) && !isIpAddress(lowerHost);
}

bool GTMCookieStorage::pathMatches(const QString &requestPath, const QString &cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (path == cookiePath)
        return true;
    if (!path.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

bool GTMCookieStorage::cookieMatchesURL(const QNetworkCookie &cookie, const QUrl &url)
{
    if (cookie.isSecure() && url.scheme() != QLatin1String("https"))
        return false;
    return domainMatches(url.host(), cookie.domain())
        && pathMatches(url.path(QUrl::FullyEncoded), cookie.path());
}

} // namespace tavik
