#pragma once

#include <QString>

namespace tavik {

// A URL shortener client; made for one use, holds nothing.
class PlainShortLinker
{
public:
    // The short link, or "" on any failure; a null URL makes no request.
    QString getShortForURL(const QString &longUrl) const;
};

} // namespace tavik
