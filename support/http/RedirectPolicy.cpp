/*
 * Decides whether and how a redirect reply is followed. follow resolves the Location and refuses
 * anything other than http and https, a step down from https to http, and, for a request carrying
 * a secret, any other origin or an insecure destination. Otherwise it builds the next request.
 * carriesSecret and checkDestination supply the secret rules, and the transport only carries out
 * the returned Decision.
 */
#include "support/http/RedirectPolicy.h"

#include "support/http/Endpoints.h"
#include "support/http/UrlError.h"
#include "support/http/UrlOrigin.h"

#include <QCoreApplication>

namespace tavik {

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A 303 turns every method except GET and HEAD into GET. Under LikeBrowsers, a 301 or 302 changes
// only POST. A 307 or 308 always keeps the method and body, so a PUT answered by a 302 stays a
// PUT.
bool becomesGet(RedirectMethod rule, int statusCode, const QByteArray &method)
{
    if (statusCode == 303)
        return method != "GET" && method != "HEAD";
    if (rule == RedirectMethod::LikeBrowsers && (statusCode == 301 || statusCode == 302))
        return method == "POST";
    return false;
}

// Only the start of each '&'-separated field is compared, so "a=1&T=x" matches while "AT=x" does
// not. An empty body checks one empty field and returns false.
bool hasFormField(const QByteArray &body, const QByteArray &name)
{
    const QByteArray field = name + '=';
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        if (end - start >= field.size() && body.mid(start, field.size()) == field)
            return true;
        start = end + 1;
    }
    return false;
}

// `why` must be a literal marked in the "RedirectPolicy" context so that translate can find it.
Error refused(const QUrl &target, const char *why)
{
    return UrlError::make(UrlError::InsecureRedirect, target,
                          QCoreApplication::translate("RedirectPolicy", why));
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

bool RedirectPolicy::carriesSecret(const HttpRequest &request)
{
    // Trimming and lowercasing let "Bearer x" and "BASIC x" count as well.
    const QByteArray authorization = request.headers.value("Authorization").trimmed().toLower();
    return request.carriesSecret || hasFormField(request.body, "T")
        || authorization.startsWith("bearer ") || authorization.startsWith("basic ");
}

Error RedirectPolicy::checkDestination(const HttpRequest &request, const QUrl &url)
{
    if (carriesSecret(request) && !Endpoints::isSecureOrLoopback(url))
        return refused(url,
                       QT_TRANSLATE_NOOP("RedirectPolicy",
                                         "A request carrying credentials goes only over "
                                         "https, or plain http to a loopback address."));
    return {};
}

RedirectPolicy::Decision RedirectPolicy::follow(const HttpRequest &current, int statusCode,
                                                const QByteArray &location)
{
    Decision decision;
    // Resolving against the current URL makes a relative Location such as "/next" keep its scheme,
    // host and port.
    const QUrl target = current.url.resolved(QUrl::fromEncoded(location.trimmed()));
    if (!target.isValid() || !isWebScheme(target.scheme()) || target.host().isEmpty()) {
        decision.error = UrlError::make(UrlError::UnsupportedURL, target);
        return decision;
    }
    // This is checked before the secret rules, so the downgrade is refused for every request.
    if (current.url.scheme() == QLatin1String("https")
        && target.scheme() == QLatin1String("http")) {
        decision.error = UrlError::make(UrlError::InsecureRedirect, target);
        return decision;
    }
    const bool sameOrigin = UrlOrigin::isSameOrigin(current.url, target);
    if (carriesSecret(current) && !sameOrigin) {
        decision.error = refused(target,
                                 QT_TRANSLATE_NOOP("RedirectPolicy",
                                                   "A request carrying credentials "
                                                   "follows redirects only within its "
                                                   "origin."));
        return decision;
    }
    // For a secret request, only a same-origin target gets here, so this refuses a chain that
    // began on plain http to a non-loopback host.
    if (decision.error = checkDestination(current, target); !decision.error.isNull())
        return decision;

    decision.next = current;
    decision.next.url = target.adjusted(QUrl::RemoveFragment);
    // A 303 may drop the body that made it one, but the chain stays what it
    // began as.
    decision.next.carriesSecret = carriesSecret(current);
    if (becomesGet(current.redirectMethod, statusCode, current.method)) {
        decision.next.method = QByteArrayLiteral("GET");
        decision.next.body.clear();
        // These headers described the dropped body.
        for (const char *name : { "Content-Type", "Content-Length", "Content-Encoding",
                                  "Content-Language", "Content-Location" })
            decision.next.headers.remove(name);
    }
    // Reached across origins only without a secret, such as an Authorization that is neither
    // bearer nor basic.
    if (!sameOrigin)
        decision.next.headers.remove("Authorization");
    return decision;
}

} // namespace tavik
