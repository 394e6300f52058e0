/*
 * Runs one image download: checks the URL, makes the cache folder, fetches the image with no-cache
 * headers and the queue's cancel flag, and writes a 2xx body to a file named by the URL's hash.
 * The URL sits behind a mutex, so main reads it once and uses that copy throughout.
 */
#include "data/images/CacheImgOperation.h"

#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/PrivateSaveFile.h"
#include "support/crypto/CryptoHashing.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QCoreApplication>
#include <QUrl>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

CacheImgOperation::CacheImgOperation(QString imgURL)
    : m_imgURL(std::move(imgURL))
{ }

QString CacheImgOperation::imgURL() const
{
    QMutexLocker locker(&m_mutex);
    return m_imgURL;
}

void CacheImgOperation::setImgURL(const QString &imgURL)
{
    QMutexLocker locker(&m_mutex);
    m_imgURL = imgURL;
}

QString CacheImgOperation::generateHashForString(const QString &text)
{
    return tavik::generateHashForString(text);
}

QString CacheImgOperation::imageCacheFolder()
{
    return Paths::caches() + QStringLiteral("/images");
}

QString CacheImgOperation::cachePathForURL(const QString &url)
{
    // The same URL always gives the same file name, which is what makes the file's existence the
    // cache entry.
    return imageCacheFolder() + QLatin1Char('/') + generateHashForString(url);
}

bool CacheImgOperation::isCacheableURL(const QString &url)
{
    // Strict parsing rejects malformed text; a URL without a host, or any scheme but http and
    // https, is refused.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QByteArray CacheImgOperation::userAgent()
{
    QString version = QCoreApplication::applicationVersion();
    // When the application sets no version, the version built into the program is used.
    if (version.isEmpty())
        version = QStringLiteral(TAVIK_PROJECT_VERSION);
    return QStringLiteral("Tavik/%1 - Image Caching").arg(version).toUtf8();
}

void CacheImgOperation::main()
{
    // An operation cancelled before it starts does nothing at all.
    if (isCancelled())
        return;
    // One copy for the check, the request and the file name, so a setImgURL meanwhile cannot split
    // them.
    const QString url = imgURL();
    if (!isCacheableURL(url)) {
        DDLogVerbose(
            QStringLiteral("Not caching image %1: not a web URL").arg(redactUrlForLog(QUrl(url))));
        return;
    }
    // makeFolder fills the error text that the warning logs.
    if (QString error; !PrivateFiles::makeFolder(imageCacheFolder(), &error)) {
        DDLogWarn(QStringLiteral("Could not create the image cache folder %1").arg(error));
        return;
    }

    HttpRequest request;
    request.url = QUrl(url, QUrl::StrictMode);
    request.timeoutInterval = m_timeoutInterval;
    request.replyKind = ReplyKind::Image;
    // Ask intermediaries for a fresh copy too: a re-queued image is meant
    // to be downloaded again.
    request.headers.set("Cache-Control", "no-cache");
    request.headers.set("Pragma", "no-cache");
    request.headers.set("User-Agent", userAgent());
    // Cancelling the queue (at quit, say) stops a slow download at once
    // rather than after its time-out.
    request.cancelFlag = &cancelFlag();
    const HttpResult result = HttpTransport::send(request);
    // Cancelled during the download: even a complete reply is dropped.
    if (isCancelled())
        return;

    // An error page is not the image; keeping it would show as a broken
    // picture offline and hide the real one until the cache is pruned.
    if (!result.hasReply() || result.reply().statusCode < 200 || result.reply().statusCode > 299)
        return;
    PrivateSaveFile file(cachePathForURL(url));
    const QByteArray &body = result.reply().body;
    // A failed open, a short write or a failed commit each log the save file's error string.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
        DDLogWarn(QStringLiteral("Could not store the cached image for %1: %2")
                      .arg(redactUrlForLog(QUrl(url)), file.errorString()));
}

} // namespace tavik
