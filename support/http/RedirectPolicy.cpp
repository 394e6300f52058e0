#include "support/http/RedirectPolicy.h"

#include "support/http/UrlError.h"
#include "support/http/UrlOrigin.h"

namespace tavik {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool becomesGet(int statusCode, const QByteArray &method)
{
    if (statusCode == 301 || statusCode == 302)
        return method == "POST";
    if (statusCode == 303)
        return method != "GET" && method != "HEAD";
    return false;
}

} // namespace

bool RedirectPolicy::isRedirectStatus(int statusCode)
{
    switch (statusCode) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return true;
    default:
        return false;
    }
}

RedirectPolicy::Decision RedirectPolicy::follow(const HttpRequest &current, int statusCode,
                                                const QByteArray &location)
{
    Decision decision;
    const QUrl target = current.url.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!target.isValid() || !isWebScheme(target.scheme()) || target.host().isEmpty()) {
        decision.error = UrlError::make(UrlError::UnsupportedURL, target);
        return decision;
    }
    if (current.url.scheme() == QLatin1String("https")
        && target.scheme() == QLatin1String("http")) {
        decision.error = UrlError::make(UrlError::InsecureRedirect, target);
        return decision;
    }

    decision.next = current;
    decision.next.url = target.adjusted(QUrl::RemoveFragment);
    if (becomesGet(statusCode, current.method)) {
        decision.next.method = QByteArrayLiteral("GET");
        decision.next.body.clear();
        for (const char *name : { "Content-Type", "Content-Length", "Content-Encoding",
                                  "Content-Language", "Content-Location" })
            decision.next.headers.remove(name);
    }
    if (!UrlOrigin::isSameOrigin(current.url, target))
        decision.next.headers.remove("Authorization");
    return decision;
}

} // namespace tavik
