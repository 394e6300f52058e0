#pragma once

#include "platform/OperationQueue.h"

#include <QMutex>
#include <QString>

namespace tavik {

// Downloads one article image into the image cache, so that articles show
// their pictures offline. The file's existence is the cache entry: there is
// no index. Runs on any worker, typically on an OperationQueue of width
// QueueWidth; each operation touches only its own file.
class CacheImgOperation : public Operation
{
public:
    // Images are small and servers many: ten downloads at once keep a new
    // batch of articles from waiting on one slow host.
    static constexpr int QueueWidth = 10;

    explicit CacheImgOperation(QString imgURL);

    QString imgURL() const;
    void setImgURL(const QString &imgURL);

    // Seconds without progress before the download is given up (30 unless set).
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    // Fetches imgURL and stores a successful (2xx) reply's body under
    // cachePathForURL(), replacing the file atomically. Anything else, any
    // URL that is not http or https, and a cancelled operation (also while it
    // downloads) writes nothing.
    void main() override;

    // The 32 upper-case hexadecimal digits of the MD5 of the UTF-8 bytes.
    static QString generateHashForString(const QString &text);
    // Caches/"images"; not created here.
    static QString imageCacheFolder();
    static QString cachePathForURL(const QString &url);
    // Feed HTML decides which URLs get here: nothing but the web is fetched.
    static bool isCacheableURL(const QString &url);
    static QByteArray userAgent();

private:
    mutable QMutex m_mutex;
    QString m_imgURL;
    double m_timeoutInterval = 30.0;
};

} // namespace tavik
