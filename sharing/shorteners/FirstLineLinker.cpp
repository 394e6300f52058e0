#include "sharing/shorteners/FirstLineLinker.h"

#include "sharing/shorteners/ShortLinkRequest.h"

namespace tavik {

QString FirstLineLinker::getShortForURL(const QString &longUrl) const
{
    if (longUrl.isNull())
        return QStringLiteral("");
    const QString body = ShortLinkRequest::fetch(
        QStringLiteral("firstLineShortener"), QStringLiteral("/tweak/shorten?long={L}"), longUrl);
    // The service ends a good answer with a line break; a single line is its
    // error text.
    const qsizetype lineEnd = body.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        return QStringLiteral("");
    return ShortLinkRequest::linkOrEmpty(body.left(lineEnd));
}

} // namespace tavik
