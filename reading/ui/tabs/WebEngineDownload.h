#pragma once

#include "reading/DownloadItem.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWebEngineDownloadRequest>

namespace tavik {

class DownloadManager;

// A response a web tab could not show, followed as a download: the manager
// names the file (safely, never over an existing one or one another download
// is writing) and hears the request's progress and end. The web engine
// resumes an interrupted transfer with a new request of the same id: it
// goes on in the same row and file. A failed or cancelled one leaves no file.
class WebEngineDownload : public DownloadTransfer,
                          public std::enable_shared_from_this<WebEngineDownload>
{
public:
    explicit WebEngineDownload(QWebEngineDownloadRequest *request);
    ~WebEngineDownload() override;

    // Takes the request into the manager's list and starts it, or hands a
    // resumed one to the download it continues.
    static void begin(QWebEngineDownloadRequest *request, DownloadManager &manager);
    void cancel() override;

private:
    void resume(QWebEngineDownloadRequest *request, DownloadManager &manager);
    void follow(DownloadManager &manager);
    void stateChanged(QWebEngineDownloadRequest::DownloadState state, DownloadManager *manager);
    void end();

    QPointer<QWebEngineDownloadRequest> m_request;
    quint32 m_id = 0;
    // The reserved destination, kept across resumptions.
    QString m_path;
    QList<QMetaObject::Connection> m_connections;
    qint64 m_reported = 0;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace tavik
