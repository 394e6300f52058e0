#include "support/http/UrlOrigin.h"

namespace tavik {

int UrlOrigin::effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https"))
        return url.port(443);
    if (scheme == QLatin1String("http"))
        return url.port(80);
    return url.port();
}

bool UrlOrigin::isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && effectivePort(a) == effectivePort(b);
}

QUrl UrlOrigin::originOf(const QUrl &url)
{
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    // The port is copied as written, -1 when absent, not the effective one.
    origin.setPort(url.port());
    return origin;
}

} // namespace tavik
