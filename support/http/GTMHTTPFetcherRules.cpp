/*
 * Pure helpers used by the fetcher and its back-off: the effective method, which errors can be
 * retried, retry interval arithmetic and the scheme of a redirect.
 */
#include "support/http/GTMHTTPFetcherRules.h"

#include "support/http/GTMHTTPFetcherErrors.h"
#include "support/http/UrlError.h"

#include <algorithm>

namespace tavik {

QByteArray GTMHTTPFetcherRules::effectiveMethod(const HttpRequest &request)
{
    // The override header wins even over an explicit method, so a POST overridden to "GET" counts
    // as a read and gets the 60 s maximum.
    const QByteArray override = request.headers.value("X-HTTP-Method-Override");
    if (!override.isEmpty())
        return override;
    return request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
}

bool GTMHTTPFetcherRules::isRetryableError(const Error &error)
{
    if (error.domain() == GTMHTTPFetcherErrors::StatusDomain)
        return error.code() == 408 || error.code() == 503 || error.code() == 504;
    if (error.domain() == UrlError::Domain)
        return error.code() == UrlError::TimedOut
            || error.code() == UrlError::NetworkConnectionLost;
    return false;
}

double GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(quint32 random)
{
    // 0 gives 1.0, 0xFFFF gives 2.0, and 32768 gives about 1.5.
    return 1.0 + double(random & 0xFFFF) / 65535.0;
}

double GTMHTTPFetcherRules::defaultMaxRetryInterval(const QByteArray &effectiveMethod)
{
    return effectiveMethod == "GET" || effectiveMethod == "HEAD" ? 60.0 : 600.0;
}

double GTMHTTPFetcherRules::nextRetryInterval(double minInterval, double lastInterval,
                                              double factor, double maxInterval)
{
    // With min 1.5, last 3, factor 2 and max 60, the result is 6; with last 40, it is capped at
    // 60.
    return std::max(minInterval, std::min(lastInterval * factor, maxInterval));
}

bool GTMHTTPFetcherRules::isRetryAllowed(bool retryEnabled, double nextInterval, double maxInterval)
{
    // The comparison is strict, so once the next wait reaches the maximum no more tries are
    // allowed, and an unset maximum of -1 never allows one.
    return retryEnabled && nextInterval < maxInterval;
}

QUrl GTMHTTPFetcherRules::redirectedURL(const QUrl &currentURL, const QUrl &proposedURL)
{
    QUrl url = proposedURL;
    const bool upgrade = currentURL.scheme() == QLatin1String("http")
        && proposedURL.scheme() == QLatin1String("https");
    // An https page redirected to http stays on https, and http redirected to ftp becomes http.
    if (!upgrade)
        url.setScheme(currentURL.scheme());
    return url;
}

} // namespace tavik
