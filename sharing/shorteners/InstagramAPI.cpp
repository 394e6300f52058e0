/*
 * Turns a photo key into its image URL by asking the service's oEmbed endpoint about the photo's
 * page. The page address is built on the configured instagram host. The lookup goes through
 * PhotoLookup without the key flag, and the url field of the JSON answer is returned.
 */
#include "sharing/shorteners/InstagramAPI.h"

#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingEndpoints.h"
#include "sharing/shorteners/PhotoLookup.h"
#include "support/JSON/SBJson.h"

namespace tavik {

QString InstagramAPI::getDownloadForImg(const QString &key) const
{
    // QString::remove drops every ".jpg" in the key, ignoring case, and not only a trailing one;
    // "abc.JPG" becomes "abc".
    const QString id = QString(key).remove(QLatin1String(".jpg"), Qt::CaseInsensitive);
    const QUrl base = SharingEndpoints::baseUrl(QStringLiteral("instagram"));
    // QUrl::port() gives -1 when the base URL names no port, so only an explicit port is kept;
    // host h with port 8080 gives "h:8080".
    const QString host = base.port() > 0
        ? base.host() + QLatin1Char(':') + QString::number(base.port())
        : base.host();
    // The page address names the service's own host, as the service expects.
    const QString page = QStringLiteral("http://") + host + QStringLiteral("/p/")
        + ReaderEscaping::formValue(id) + QLatin1Char('/');
    // The oEmbed endpoint takes no key, and answers through the service's
    // other host.
    const QString body
        = PhotoLookup::fetch(QStringLiteral("InstagramAPI"),
                             SharingEndpoints::url(QStringLiteral("instagram"),
                                                   QStringLiteral("/api/v1/oembed/?url=") + page),
                             PhotoLookup::Key::None);
    // A quick test for a JSON object before parsing. A null body or an HTML page fails it.
    if (!body.startsWith(QLatin1String("{\"")))
        return QStringLiteral("");
    const QVariant reply = JSONValue(body);
    const QVariant url = reply.toMap().value(QStringLiteral("url"));
    // toMap() on a non-map gives an empty map, so a non-map reply and a missing or non-string url
    // both end here.
    if (reply.typeId() != QMetaType::QVariantMap || url.typeId() != QMetaType::QString)
        return QStringLiteral("");
    return url.toString();
}

} // namespace tavik
