/*
 * Pure functions behind the article view. servedPage wraps a rendered article with a
 * Content-Security-Policy meta element and, for web addresses, a base element. route and
 * routeNewWindow decide whether a navigation loads, opens a link, shows enclosures or is refused.
 */
#include "reading/ui/PreviewPolicy.h"

#include "reading/ArticleRenderer.h"
#include "reading/PreviewAddresses.h"

namespace tavik {

namespace {

// The length of a leading doctype declaration (after white space), or 0.
qsizetype doctypeEnd(const QString &page)
{
    qsizetype start = 0;
    // Skips white space and a byte-order mark. For example, with "  <!DOCTYPE html><html>" start
    // becomes 2, the nine characters match in any case, '>' is found at 16, and 17 is returned.
    while (start < page.size() && (page.at(start).isSpace() || page.at(start) == QChar(0xFEFF)))
        ++start;
    if (!QStringView(page).mid(start, 9).startsWith(QLatin1String("<!doctype"),
                                                    Qt::CaseInsensitive))
        return 0;
    const qsizetype close = page.indexOf(QLatin1Char('>'), start);
    // With no closing '>', 0 is returned and the meta element goes before everything.
    return close < 0 ? 0 : close + 1;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

QString PreviewPolicy::contentSecurityPolicy()
{
    // The program's scheme as a CSP scheme source: the scheme followed by ':'.
    const QString own = QLatin1String(PreviewAddresses::Scheme) + QLatin1Char(':');
    return QStringLiteral("default-src 'none'; img-src %1 http: https: data:; "
                          "style-src %1 'unsafe-inline'; font-src %1 http: https:; "
                          "media-src http: https:")
        .arg(own);
}

QString PreviewPolicy::servedPage(const QString &page, const QUrl &baseUrl)
{
    const qsizetype split = doctypeEnd(page);
    QString served;
    // Leaves room for the inserted meta and base elements.
    served.reserve(page.size() + 400);
    served += QStringView(page).left(split);
    served += QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
                  .arg(ArticleRenderer::escapeHtml(contentSecurityPolicy()));
    if (isWebAddress(baseUrl)) {
        served += QStringLiteral("<base href=\"%1\">")
                      .arg(ArticleRenderer::escapeHtml(baseUrl.toString(QUrl::FullyEncoded)));
    }
    served += QStringView(page).mid(split);
    return served;
}

PreviewPolicy::Route PreviewPolicy::route(const QUrl &url, bool isMainFrame, bool linkClicked,
                                          const QUrl &awaitedLoad)
{
    // Frames never navigate, whatever the address.
    if (!isMainFrame)
        return Route::Refuse;
    if (!awaitedLoad.isEmpty() && url == awaitedLoad)
        return Route::Load;
    // Any navigation that is not a link click is refused; a click is routed like a new-window
    // request.
    return linkClicked ? routeNewWindow(url) : Route::Refuse;
}

PreviewPolicy::Route PreviewPolicy::routeNewWindow(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("tvkencl"), Qt::CaseInsensitive) == 0)
        return Route::ShowEnclosures;
    if (isWebAddress(url))
        return Route::OpenLink;
    return Route::Refuse;
}

} // namespace tavik
