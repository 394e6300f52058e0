#pragma once

#include "data/images/ImageCachePort.h"

#include <QString>
#include <memory>
#include <mutex>

namespace tavik {

class OperationQueue;

// The application's image cache: the one ImageCachePort, used by the item
// parser to fill it and by the renderer to show cached copies.
//
// Addresses arrive as they stand in the HTML, where "&" is written "&amp;";
// each operation decodes them first, so that the parser's offer and the
// renderer's look-up name the same file and the download fetches the address
// the page would load.
//
// Any thread.
class ArticleImageCache : public ImageCachePort
{
public:
    ArticleImageCache() = default;

    // The queue the downloads go to (the engine's image queue); until it is
    // set, nothing is queued.
    void setQueue(std::shared_ptr<OperationQueue> queue);

    // True when the cache file of the address exists and can be examined,
    // whatever its age: the offline cache must stay readable without network.
    bool hasCachedImgForURL(const QString &url) override;
    // Queues one download of the address.
    void cacheImgForURL(const QString &url) override;
    // The cached copy's address on the preview scheme; the file need not exist.
    QString getCachedImgForURL(const QString &url);

    // The address as the cache names it.
    static QString decodedAddress(const QString &url);

private:
    std::mutex m_mutex;
    std::shared_ptr<OperationQueue> m_queue;
};

} // namespace tavik
