/*
 * Picks a new Flickr or Instagram API object by kind and asks it for the image's download address.
 * Any other kind gives a null string.
 */
#include "app/windowsharing/SharingPhotoLookup.h"

#include "sharing/shorteners/FlickrAPI.h"
#include "sharing/shorteners/InstagramAPI.h"

namespace tavik {

QString SharingPhotoLookup::lookup(PhotoKind kind, const QString &key)
{
    switch (kind) {
    case PhotoKind::Flickr:
        return FlickrAPI().getDownloadForImg(key);
    case PhotoKind::Instagram:
        return InstagramAPI().getDownloadForImg(key);
    }
    return QString();
}

} // namespace tavik
