#include "reading/ui/tabs/WebEngineDownload.h"

#include "reading/DownloadFileNames.h"
#include "reading/DownloadManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace tavik {

namespace {

// Main thread only, as the web engine's requests are.
// The downloads under way by the engine's id: a resumption comes as a new
// request with the id of the one it continues.
QHash<quint32, std::weak_ptr<WebEngineDownload>> &downloadsById()
{
    static QHash<quint32, std::weak_ptr<WebEngineDownload>> downloads;
    return downloads;
}

// Destinations of downloads under way: the engine writes "<name>.download"
// and only makes the name itself at the end, so a look at the disk alone
// would give two downloads suggesting one name the same path.
QSet<QString> &reservedPaths()
{
    static QSet<QString> paths;
    return paths;
}

// The first of "name", "name-1", ... that neither exists nor is reserved,
// reserved; empty when none is free.
QString reserveFreePath(const QString &path)
{
    const QFileInfo info(path);
    for (int n = 0; n <= DownloadFileNames::MaximumAlternatives; ++n) {
        const QString candidate
            = QDir(info.absolutePath())
                  .filePath(DownloadFileNames::numberedName(info.fileName(), n));
        if (reservedPaths().contains(candidate) || QFileInfo(candidate).exists()
            || QFileInfo(candidate).isSymLink())
            continue;
        reservedPaths().insert(candidate);
        return candidate;
    }
    return QString();
}

void removeFile(const QString &path)
{
    // Never through a link someone put in its place.
    if (QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

} // namespace

WebEngineDownload::WebEngineDownload(QWebEngineDownloadRequest *request)
    : m_request(request)
    , m_id(request->id())
{ }

WebEngineDownload::~WebEngineDownload()
{
    end();
}

void WebEngineDownload::begin(QWebEngineDownloadRequest *request, DownloadManager &manager)
{
    if (const auto known = downloadsById().value(request->id()).lock()) {
        known->resume(request, manager);
        return;
    }
    auto transfer = std::make_shared<WebEngineDownload>(request);
    manager.downloadDidBegin(transfer, request->url().path());
    const QString path = reserveFreePath(manager.decideDestinationWithSuggestedFilename(
        transfer.get(), request->suggestedFileName()));
    if (path.isEmpty()) {
        request->cancel();
        manager.didFailWithError(transfer.get());
        return;
    }
    transfer->m_path = path;
    downloadsById().insert(transfer->m_id, transfer);
    request->setDownloadDirectory(QFileInfo(path).absolutePath());
    request->setDownloadFileName(QFileInfo(path).fileName());
    manager.didCreateDestination(transfer.get(), path);
    transfer->follow(manager);
    request->accept();
}

void WebEngineDownload::resume(QWebEngineDownloadRequest *request, DownloadManager &manager)
{
    // The request it replaces hears nothing more from the engine.
    for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
        QObject::disconnect(connection);
    m_request = request;
    if (m_cancelled) {
        // Followed still, so that its end frees the name.
        follow(manager);
        request->cancel();
        return;
    }
    request->setDownloadDirectory(QFileInfo(m_path).absolutePath());
    request->setDownloadFileName(QFileInfo(m_path).fileName());
    m_reported = request->receivedBytes();
    manager.willResumeWithResponse(this, m_reported);
    follow(manager);
    if (request->state() == QWebEngineDownloadRequest::DownloadRequested)
        request->accept();
}

void WebEngineDownload::follow(DownloadManager &manager)
{
    QPointer<DownloadManager> owner = &manager;
    // The request holds the transfer alive until it ends.
    auto self = shared_from_this();
    QWebEngineDownloadRequest *request = m_request;
    m_connections << QObject::connect(
        request, &QWebEngineDownloadRequest::totalBytesChanged, request, [owner, self, request] {
            if (!owner)
                return;
            owner->didReceiveResponse(self.get(),
                                      request->totalBytes() > 0 ? request->totalBytes() : -1);
            // The response starts the count anew: what was received so far,
            // a resumption's first part included, comes with the next report.
            self->m_reported = 0;
        });
    m_connections << QObject::connect(
        request, &QWebEngineDownloadRequest::receivedBytesChanged, request, [owner, self, request] {
            if (!owner)
                return;
            const qint64 received = request->receivedBytes();
            owner->didReceiveDataOfLength(self.get(), received - self->m_reported);
            self->m_reported = received;
        });
    m_connections << QObject::connect(
        request, &QWebEngineDownloadRequest::stateChanged, request,
        [owner, self](QWebEngineDownloadRequest::DownloadState state) {
            self->stateChanged(state, owner);
        });
}

void WebEngineDownload::stateChanged(QWebEngineDownloadRequest::DownloadState state,
                                     DownloadManager *manager)
{
    if (state == QWebEngineDownloadRequest::DownloadCompleted) {
        end();
        if (manager && !m_cancelled)
            manager->downloadDidFinish(this);
        return;
    }
    // An interruption the engine resumes never reaches here as a state: it
    // comes back as a new request. This one is final.
    if (state != QWebEngineDownloadRequest::DownloadInterrupted
        && state != QWebEngineDownloadRequest::DownloadCancelled)
        return;
    removeFile(m_path + QStringLiteral(".download"));
    removeFile(m_path);
    end();
    if (manager && !m_cancelled)
        manager->didFailWithError(this);
}

void WebEngineDownload::end()
{
    if (m_ended)
        return;
    m_ended = true;
    reservedPaths().remove(m_path);
    const auto known = downloadsById().constFind(m_id);
    if (known != downloadsById().constEnd() && (known->expired() || known->lock().get() == this))
        downloadsById().erase(known);
}

void WebEngineDownload::cancel()
{
    m_cancelled = true;
    if (m_request)
        QMetaObject::invokeMethod(m_request, &QWebEngineDownloadRequest::cancel,
                                  Qt::QueuedConnection);
}

} // namespace tavik
