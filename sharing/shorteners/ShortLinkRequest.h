#pragma once

#include <QString>

namespace tavik {

// What the shorteners share: the long URL as a form value (so an "&" in it
// cannot cut it short), one GET to the shortener's endpoint, the body as text.
class ShortLinkRequest
{
public:
    ShortLinkRequest() = delete;

    // `pathAndQuery` holds "{L}" where the long URL goes (no encoded value
    // can hold a brace). Null without a reply.
    static QString fetch(const QString &endpoint, const QString &pathAndQuery,
                         const QString &longUrl);

    // `text` when it is a link ("http..."), else "".
    static QString linkOrEmpty(const QString &text);
};

} // namespace tavik
