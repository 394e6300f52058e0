/*
 * Shortens a URL through the keyed shortener's create call. The key and app id come from sharing
 * settings and are form-encoded into the query, while the long URL is left as {L} for
 * ShortLinkRequest to fill.
 */
#include "sharing/shorteners/KeyedShortLinker.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingSettings.h"
#include "sharing/shorteners/ShortLinkRequest.h"

namespace tavik {

QString KeyedShortLinker::getShortForURL(const QString &longUrl) const
{
    if (longUrl.isNull())
        return QStringLiteral("");
    const QString path = QStringLiteral("/api/v1/kelvo/create?url={L}&key=")
        + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("keyedShortenerKey")))
        + QStringLiteral("&appid=")
        + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("keyedShortenerAppId")));
    // Any body that does not start with "http" becomes "", including the null body given when
    // there is no reply.
    return ShortLinkRequest::linkOrEmpty(
        ShortLinkRequest::fetch(QStringLiteral("keyedShortener"), path, longUrl));
}

} // namespace tavik
