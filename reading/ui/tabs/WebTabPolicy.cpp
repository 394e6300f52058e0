/*
 * Decides how web tabs treat navigations by scheme, turns typed address text into a URL, tells
 * which URLs count as web addresses, and fills the error page template. Every function is static
 * and keeps no state, so calls need no order or setup.
 */
#include "reading/ui/tabs/WebTabPolicy.h"

namespace tavik {

WebTabPolicy::Navigation WebTabPolicy::navigation(const QUrl &url, bool userClick, bool mainFrame)
{
    // Schemes are compared in lower case, so "HTTPS" and "https" are treated alike; an empty
    // scheme, as in a relative link, loads in the tab.
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == QLatin1String("javascript") || scheme == QLatin1String("http")
        || scheme == QLatin1String("https") || scheme == QLatin1String("feed")
        || scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return Navigation::Load;
    if (scheme == QLatin1String("file"))
        return Navigation::Refuse;
    // Example: a mailto link clicked in the main frame goes to the desktop, but the same link
    // followed by a script or from an iframe is refused.
    return userClick && mainFrame ? Navigation::ToDesktop : Navigation::Refuse;
}

QUrl WebTabPolicy::addressFromTypedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    const QString address = trimmed.startsWith(QLatin1String("http://"))
            || trimmed.startsWith(QLatin1String("https://"))
        ? trimmed
        : QStringLiteral("http://%1").arg(trimmed);
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

bool WebTabPolicy::isWebAddress(const QUrl &url)
{
    return url.isValid()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString WebTabPolicy::errorPage(const QString &templateHtml, const QString &description)
{
    QString page = templateHtml;
    // Every occurrence of the placeholder is replaced, and escaping keeps markup inside the
    // message from being read as HTML.
    return page.replace(QStringLiteral("$ErrorInformation"), description.toHtmlEscaped());
}

} // namespace tavik
