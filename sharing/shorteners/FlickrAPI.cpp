/*
 * Resolves a downloaded photo's key to an image address through the Flickr photos.getSizes REST
 * call. The query carries the configured API key and the bare photo id. It is sent through
 * PhotoLookup and flagged as carrying the key, and the XML answer is read for the source of the
 * last size listed.
 */
#include "sharing/shorteners/FlickrAPI.h"

#include "data/parsers/XmlDocument.h"
#include "data/reader/ReaderEscaping.h"
#include "sharing/common/SharingEndpoints.h"
#include "sharing/common/SharingSettings.h"
#include "sharing/shorteners/PhotoLookup.h"

namespace tavik {

QString FlickrAPI::getDownloadForImg(const QString &key) const
{
    // The downloads name the key "<id>.flickr.jpg"; sent whole it never
    // finds the photo.
    QString id = key;
    const QLatin1String suffix(".flickr.jpg");
    // The match ignores case, so "123.FLICKR.JPG" becomes "123". A key without the suffix is sent
    // unchanged.
    if (id.endsWith(suffix, Qt::CaseInsensitive))
        id.chop(suffix.size());
    const QString path = QStringLiteral("/services/rest/?method=flickr.photos.getSizes&api_key=")
        + ReaderEscaping::formValue(SharingSettings::value(QStringLiteral("flickrApiKey")))
        + QStringLiteral("&photo_id=") + ReaderEscaping::formValue(id);
    const QString body = PhotoLookup::fetch(QStringLiteral("FlickrAPI"),
                                            SharingEndpoints::url(QStringLiteral("flickr"), path),
                                            PhotoLookup::Key::InAddress);
    // A null body (no reply) or one that is not XML, such as an HTML error page, stops here before
    // any parsing.
    if (!body.startsWith(QLatin1String("<?xml version")))
        return QStringLiteral("");
    const XmlDocument document = XmlDocument::fromString(body);
    const XmlElement rsp = document.documentElement();
    if (!rsp.hasName("rsp"))
        return QStringLiteral("");
    // Walks rsp, then sizes, then the last size element and reads its source attribute; a null
    // source is turned into "" on return.
    const QString source = rsp.firstChild("sizes").lastChild("size").attribute("source");
    return source.isNull() ? QStringLiteral("") : source;
}

} // namespace tavik
