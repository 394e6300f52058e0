#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// A picture-service link found in an item's HTML, as an enclosure.
struct PhotoLink
{
    QString enclosureName; // "twitpic_<id>.jpg", ...
    QString enclosureUrl;
    QString cacheUrl; // the address offered to the image cache
};

// The media an item's summary or content points at. Pure functions of the
// HTML; the regular-expression errors they may throw are the caller's to catch.
class ItemMediaLinks
{
public:
    // twitpic, tweetphoto and yfrog links, in that order of services and in
    // text order within each.
    static QList<PhotoLink> photoLinksIn(const QString &html);
    // False when photoLinksIn() is sure to find nothing in this UTF-8 HTML:
    // it names none of the services. Spares converting bodies without links.
    static bool mayHavePhotoLinks(QByteArrayView utf8);

    // The src of every img tag, in text order, repeats included.
    static QStringList imageSourcesIn(const QString &html);
};

} // namespace tavik
