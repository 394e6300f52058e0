#pragma once

#include "reading/DownloadItem.h"

#include <QPointer>
#include <QWebEngineDownloadRequest>

namespace tavik {

class DownloadManager;

// A response a web tab could not show, followed as a download: the manager
// names the file (safely, never over an existing one) and hears the
// request's progress and end. A failed or cancelled one leaves no file.
class WebEngineDownload : public DownloadTransfer,
                          public std::enable_shared_from_this<WebEngineDownload>
{
public:
    explicit WebEngineDownload(QWebEngineDownloadRequest *request);

    // Takes the request into the manager's list and starts it.
    static void begin(QWebEngineDownloadRequest *request, DownloadManager &manager);
    void cancel() override;

private:
    void follow(DownloadManager &manager);

    QPointer<QWebEngineDownloadRequest> m_request;
    qint64 m_reported = 0;
    bool m_cancelled = false;
};

} // namespace tavik
