/*
 * Answers every request on the article view's scheme. PreviewAddresses::resolve sorts an address
 * into the current page, a design file or a cached image. The page is served from memory as
 * setCurrentPage left it, and files are read from the design directory or the image folder, capped
 * in size and typed by extension or by content. Any other address, and any method but GET, fails.
 */
#include "reading/ui/PreviewSchemeHandler.h"

#include "data/images/CacheImgOperation.h"
#include "reading/PreviewAddresses.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tavik {

namespace {

// Design files and cached images are small; anything larger is not one.
constexpr qint64 MaximumFileSize = 32 * 1024 * 1024;

// The buffer is a child of the job, so it is freed with the job.
void reply(QWebEngineUrlRequestJob *job, const QByteArray &contentType, const QByteArray &body)
{
    auto *buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType, buffer);
}

} // namespace

PreviewSchemeHandler::PreviewSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_imageFolder(CacheImgOperation::imageCacheFolder())
{ }

void PreviewSchemeHandler::registerUrlScheme()
{
    // The static's initializer runs once, so registerScheme runs on the first call only.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(PreviewAddresses::Scheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
        // Neither secure (http images in feeds must still show) nor local
        // (its pages get no access to local files).
        scheme.setFlags({});
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

void PreviewSchemeHandler::setCurrentPage(quint64 number, const QString &html)
{
    // Kept as the decimal string that the resolved name is compared with; for example, 5 becomes
    // "5".
    m_pageNumber = QString::number(number);
    m_page = html.toUtf8();
}

void PreviewSchemeHandler::setDesignDirectory(const QString &directory)
{
    m_designDirectory = directory;
}

void PreviewSchemeHandler::setImageFolder(const QString &folder)
{
    m_imageFolder = folder;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // Only reads are served; every other method is denied.
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const PreviewAddresses::Target target = PreviewAddresses::resolve(job->requestUrl());
    switch (target.kind) {
    case PreviewAddresses::Kind::Page:
        // An empty number means no page has been set yet. Only the latest page is kept, so a
        // request for an earlier number finds nothing.
        if (m_pageNumber.isEmpty() || target.name != m_pageNumber)
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        else
            reply(job, QByteArrayLiteral("text/html;charset=utf-8"), m_page);
        return;
    case PreviewAddresses::Kind::DesignFile:
        // Without a design directory, the name is not looked up at all, rather than read from "/"
        // plus the name.
        if (m_designDirectory.isEmpty())
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        else
            serveFile(job, m_designDirectory + QLatin1Char('/') + target.name, false);
        return;
    case PreviewAddresses::Kind::CachedImage:
        // No emptiness check here: the folder comes from the image cache at construction.
        serveFile(job, m_imageFolder + QLatin1Char('/') + target.name, true);
        return;
    case PreviewAddresses::Kind::None:
        break;
    }
    // Kind::None is denied, as is any kind that leaves the switch without returning.
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

void PreviewSchemeHandler::serveFile(QWebEngineUrlRequestJob *job, const QString &path,
                                     bool imagesOnly)
{
    QFile file(path);
    const QFileInfo info(path);
    // Directories and missing files fail isFile, and the size is checked before anything is read,
    // so an oversized file is never loaded into memory.
    if (!info.isFile() || info.size() > MaximumFileSize || !file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray body = file.readAll();
    // Built once and shared by later calls.
    static const QMimeDatabase mimeTypes;
    // A cached "image" is whatever a feed's server sent: its type comes from
    // its bytes, and only images are served. Design files are ours to name.
    const QMimeType type = imagesOnly
        ? mimeTypes.mimeTypeForData(body)
        : mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // For example, a cached file holding HTML is detected as text/html and denied.
    if (imagesOnly && !type.name().startsWith(QLatin1String("image/"))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    reply(job, type.name().toUtf8(), body);
}

} // namespace tavik
