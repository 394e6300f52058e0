#include "sharing/shorteners/PlainShortLinker.h"

#include "sharing/shorteners/ShortLinkRequest.h"

namespace tavik {

QString PlainShortLinker::getShortForURL(const QString &longUrl) const
{
    if (longUrl.isNull())
        return QStringLiteral("");
    // Only a link is taken: the service answers errors as text ("Error: ..."),
    // which would otherwise become the tweet's link.
    return ShortLinkRequest::linkOrEmpty(ShortLinkRequest::fetch(
        QStringLiteral("plainShortener"), QStringLiteral("/api.php?longurl={L}"), longUrl));
}

} // namespace tavik
