#pragma once

#include <QString>

namespace tavik {

// Resolves an enclosure's photo-page pseudo-URL to the image's address. The
// window hands the download manager an implementation over the sharing
// services' photo lookups; reading/ cannot link them itself.
class PhotoLookupPort
{
public:
    enum class PhotoKind { Instagram, Flickr };

    virtual ~PhotoLookupPort() = default;

    // The image's URL for the enclosure's key (its file name, which carries
    // the photo's id), or "" on any failure. Blocks for its requests, so it
    // is called on a worker thread; implementations are safe on any thread.
    virtual QString lookup(PhotoKind kind, const QString &key) = 0;
};

} // namespace tavik
