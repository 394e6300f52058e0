/*
 * Maps each image address, after decoding its character entities, to a cache file whose path
 * CacheImgOperation derives. Look-ups check or name that file, and downloads are queued as
 * CacheImgOperation on the queue given to setQueue. The queue pointer is guarded by a mutex, so
 * setQueue and cacheImgForURL can run on different threads.
 */
#include "reading/ArticleImageCache.h"

#include "data/images/CacheImgOperation.h"
#include "data/records/TextCleanup.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "reading/PreviewAddresses.h"

#include <QFileInfo>

namespace tavik {

namespace {

void makeCacheFolder()
{
    Paths::makeOwnerOnlyPath(CacheImgOperation::imageCacheFolder());
}

} // namespace

void ArticleImageCache::setQueue(std::shared_ptr<OperationQueue> queue)
{
    std::lock_guard locker(m_mutex);
    m_queue = std::move(queue);
}

QString ArticleImageCache::decodedAddress(const QString &url)
{
    return TextCleanup::decodeCharacterEntitiesIn(url);
}

bool ArticleImageCache::hasCachedImgForURL(const QString &url)
{
    makeCacheFolder();
    const QFileInfo file(CacheImgOperation::cachePathForURL(decodedAddress(url)));
    return file.exists() && file.isFile() && file.isReadable();
}

void ArticleImageCache::cacheImgForURL(const QString &url)
{
    std::shared_ptr<OperationQueue> queue;
    {
        std::lock_guard locker(m_mutex);
        // Copies the pointer under the lock and queues outside it, so the mutex is never held
        // while addOperation runs.
        queue = m_queue;
    }
    if (queue)
        queue->addOperation(std::make_shared<CacheImgOperation>(decodedAddress(url)));
}

QString ArticleImageCache::getCachedImgForURL(const QString &url)
{
    makeCacheFolder();
    return PreviewAddresses::cachedImage(
        CacheImgOperation::generateHashForString(decodedAddress(url)));
}

} // namespace tavik
