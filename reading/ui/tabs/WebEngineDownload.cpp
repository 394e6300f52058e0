#include "reading/ui/tabs/WebEngineDownload.h"

#include "reading/DownloadFileNames.h"
#include "reading/DownloadManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavik {

namespace {

// The first of "name", "name-1", ... that does not exist yet.
QString freePath(const QString &path)
{
    const QFileInfo info(path);
    for (int n = 0; n <= DownloadFileNames::MaximumAlternatives; ++n) {
        const QString candidate
            = QDir(info.absolutePath())
                  .filePath(DownloadFileNames::numberedName(info.fileName(), n));
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
    return QString();
}

} // namespace

WebEngineDownload::WebEngineDownload(QWebEngineDownloadRequest *request)
    : m_request(request)
{ }

void WebEngineDownload::begin(QWebEngineDownloadRequest *request, DownloadManager &manager)
{
    auto transfer = std::make_shared<WebEngineDownload>(request);
    manager.downloadDidBegin(transfer, request->url().path());
    const QString path = freePath(manager.decideDestinationWithSuggestedFilename(
        transfer.get(), request->suggestedFileName()));
    if (path.isEmpty()) {
        request->cancel();
        manager.didFailWithError(transfer.get());
        return;
    }
    request->setDownloadDirectory(QFileInfo(path).absolutePath());
    request->setDownloadFileName(QFileInfo(path).fileName());
    manager.didCreateDestination(transfer.get(), path);
    transfer->follow(manager);
    request->accept();
}

void WebEngineDownload::follow(DownloadManager &manager)
{
    QPointer<DownloadManager> owner = &manager;
    // The request holds the transfer alive until it ends.
    auto self = shared_from_this();
    QObject::connect(
        m_request, &QWebEngineDownloadRequest::totalBytesChanged, m_request, [owner, self] {
            if (owner && self->m_request)
                owner->didReceiveResponse(
                    self.get(),
                    self->m_request->totalBytes() > 0 ? self->m_request->totalBytes() : -1);
        });
    QObject::connect(m_request, &QWebEngineDownloadRequest::receivedBytesChanged, m_request,
                     [owner, self] {
                         if (!owner || !self->m_request)
                             return;
                         const qint64 received = self->m_request->receivedBytes();
                         owner->didReceiveDataOfLength(self.get(), received - self->m_reported);
                         self->m_reported = received;
                     });
    QObject::connect(m_request, &QWebEngineDownloadRequest::stateChanged, m_request,
                     [owner, self](QWebEngineDownloadRequest::DownloadState state) {
                         if (state == QWebEngineDownloadRequest::DownloadCompleted) {
                             if (owner && !self->m_cancelled)
                                 owner->downloadDidFinish(self.get());
                             return;
                         }
                         if (state != QWebEngineDownloadRequest::DownloadInterrupted
                             && state != QWebEngineDownloadRequest::DownloadCancelled)
                             return;
                         if (self->m_request)
                             QFile::remove(QDir(self->m_request->downloadDirectory())
                                               .filePath(self->m_request->downloadFileName()));
                         if (owner && !self->m_cancelled)
                             owner->didFailWithError(self.get());
                     });
}

void WebEngineDownload::cancel()
{
    m_cancelled = true;
    if (m_request)
        QMetaObject::invokeMethod(m_request, &QWebEngineDownloadRequest::cancel,
                                  Qt::QueuedConnection);
}

} // namespace tavik
