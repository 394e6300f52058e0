#pragma once

#include "data/records/Article.h"
#include "reading/PhotoLookupPort.h"

#include <QPointer>
#include <memory>

namespace tavik {

class DownloadManager;

// The enclosure command: one entry of an article's enclosures becomes a
// download into the download folder, photo pages resolved to their image
// first. Main thread.
class EnclosureDownloads
{
public:
    static const QString InstagramPrefix; // "instagrdownload://"
    static const QString FlickrPrefix; // "flickrdownload://"

    explicit EnclosureDownloads(DownloadManager &manager);

    // Without a lookup, photo-page entries download nothing.
    void setPhotoLookup(std::shared_ptr<PhotoLookupPort> lookup) { m_lookup = std::move(lookup); }

    // `tag` is the entry's position in the enclosures' order (the order the
    // enclosure menu numbers its items). Out of range, or an entry without
    // an address: nothing happens. A photo page is looked up on a worker;
    // its download starts when the answer is an address.
    void loadEnclosure(const ArticlePtr &article, int tag);

private:
    QPointer<DownloadManager> m_manager;
    std::shared_ptr<PhotoLookupPort> m_lookup;
};

} // namespace tavik
