#pragma once

#include <QUrl>

namespace tavik {

// The origin of a URL as browsers compare them: scheme, host and port, the
// port spelled out or implied by the scheme. A token or an endpoint belongs
// to an origin, never to a host alone.
class UrlOrigin
{
public:
    UrlOrigin() = delete;

    // The port, or the scheme's default (443 for https, 80 for http); -1
    // for another scheme without a port.
    static int effectivePort(const QUrl &url);

    // Scheme, host and effective port are equal.
    static bool isSameOrigin(const QUrl &a, const QUrl &b);

    // "scheme://host[:port]" alone.
    static QUrl originOf(const QUrl &url);
};

} // namespace tavik
