#pragma once

#include <QString>

namespace tavik {

// The bitly shortener client; made for one use, holds nothing.
class BitlyLinker
{
public:
    // The short link, or "" on any failure; a null URL makes no request.
    QString getShortForURL(const QString &longUrl) const;
    // `domain` 1 asks for a link on the "bitlyShortDomain" domain; any other
    // value is getShortForURL(longUrl).
    QString getShortForURL(const QString &longUrl, int domain) const;
};

} // namespace tavik
