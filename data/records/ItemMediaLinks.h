#pragma once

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

    // The src of every img tag, in text order, repeats included.
    static QStringList imageSourcesIn(const QString &html);
};

} // namespace tavik
