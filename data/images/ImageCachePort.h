#pragma once

#include <QString>

namespace tavik {

// The image cache as the item parser offers it images: asked whether an
// address is cached and told to fetch it when not. The application side
// queues the download; nothing here may block on the network.
class ImageCachePort
{
public:
    virtual ~ImageCachePort() = default;

    virtual bool hasCachedImgForURL(const QString &url) = 0;
    virtual void cacheImgForURL(const QString &url) = 0;
};

} // namespace tavik
