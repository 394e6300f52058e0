#pragma once

#include <QString>

namespace tavik {

class UserDefaults;

// The outside sites that the list and the article view recognise in links or
// point to: photo pages that become enclosures, the short-message site whose
// items get their links, names and photos made clickable, and the page that
// offers the Flash player. Nothing here is requested by the program itself.
//
// One settings table: every host has a user default of its own, unset by
// default, which replaces the built-in host when it is a plain host name.
struct ReadingHosts
{
    QString flickr; // photo pages ".../photos/<user>/<id>"
    QString tweetPhotoService; // photo pages "/p/<id>"
    QString tweetPhotoSuccessor; // photo pages "/s/<id>"
    QString tweetPhotoApi; // the image API of the two above
    QString instagramShort; // photo pages "/p/<id>"
    QString twitter; // items whose link is on this site get the tweet treatment
    QString twitPic;
    QString tweetPhoto;
    QString yfrog;
    QString flashPlayer; // the Flash player's download page "/go/getflashplayer"

    static const ReadingHosts &builtIn();
    // builtIn() with the hosts the user set.
    static ReadingHosts fromDefaults(const UserDefaults &defaults);

    // The name label of a site: the part before its top-level domain
    // ("flickr" of "www.flickr.com").
    static QString siteLabel(const QString &host);
    // Whether `text` may be used as a host: letters, digits, "-" and ".".
    static bool isPlainHost(const QString &text);
};

} // namespace tavik
