#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// What the two photo lookups share: the request bracketed by the activity
// notifications (object: the client's name) on every path, logged without
// its key.
class PhotoLookup
{
public:
    PhotoLookup() = delete;

    static constexpr double Timeout = 10.0;

    // Whether the address carries the application's key: such a request
    // follows redirects within its own origin only.
    enum class Key { None, InAddress };

    // The body as UTF-8 text, or a null string without a reply.
    static QString fetch(const QString &clientName, const QUrl &url, Key key);
};

} // namespace tavik
