#pragma once

#include "tools/sharing/StandInService.h"

#include <QSet>
#include <QStringList>

namespace tavik {

// The four URL shorteners and the two photo lookups, answering in each
// service's own format, and the images their answers point to.
//
//   GET /api.php?longurl=                 plain: the link, or "Error: ..."
//   GET /v3/shorten?...                   bitly JSON; INVALID_URI on error
//   GET /api/v1/kelvo/create?url=&key=    keyed: the link, or "ERROR: ..."
//   GET /tweak/shorten?long=              first line: "link\n", or one line
//   GET /services/rest/?method=flickr.photos.getSizes&photo_id=
//                                         four sizes, or <rsp stat="fail">
//   GET /api/v1/oembed/?url=http://<host>/p/<id>/   oEmbed JSON, or 404
//   GET /images/<name>                    a small PNG
class ShortenerService : public StandInService
{
public:
    enum class Route { Plain, Bitly, Keyed, FirstLine, Flickr, Oembed };

    ShortenerService();

    // The route answers with its service's error reply from now on (or again
    // with success).
    void setFailing(Route route, bool failing);

    // The long URLs the shorteners received, decoded, in order.
    QStringList receivedLongUrls();

    // Photo ids the lookups know; any other id is not found.
    void addPhoto(const QString &id);

    // Appended to every short link from now on (a shortener answering with
    // a link too long for a tweet); to be changed under locked().
    QString linkTail;

private:
    QString shortLink(const QString &prefix, const QString &longUrl);

    QSet<Route> m_failing;
    QStringList m_longUrls;
    QSet<QString> m_photos;
};

} // namespace tavik
