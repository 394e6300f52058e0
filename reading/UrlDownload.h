#pragma once

#include "reading/DownloadItem.h"

#include <QPointer>
#include <QUrl>
#include <atomic>

namespace tavik {

class DownloadManager;
class GoogleConnector;

// One URL download streamed to disk on a worker of the thread registry. The
// file is created (never replacing one) only once a successful reply has
// begun; a failed or cancelled transfer removes what it wrote. A download
// that replaces a chosen file writes a partial file beside it and moves it
// over the chosen one at the end, with the chosen file's permissions, so a
// failure leaves the old file whole; a partial file of that name that no
// running download writes is a killed run's leftover, cleared before and
// after. Progress reaches the manager on
// the main thread at most every ReportIntervalMs.
class UrlDownload : public DownloadTransfer, public std::enable_shared_from_this<UrlDownload>
{
public:
    static constexpr int ReportIntervalMs = 100;

    struct Options
    {
        QString path;
        QUrl url;
        // No byte for this long ends the transfer; nothing else does.
        double idleTimeout = 60.0;
        // Signs the request where the reader service's token may go.
        GoogleConnector *connector = nullptr;
        // Writes beside `path` and puts the file in its place only once the
        // transfer has succeeded, replacing what is there (a file the user
        // chose to replace); otherwise a taken name gets a numbered one.
        bool replaceOnSuccess = false;
    };

    explicit UrlDownload(Options options);

    // Starts the worker; false (nothing runs) once the program is stopping.
    bool start(QPointer<DownloadManager> manager);

    // What moves a replacing download's finished partial file over the
    // chosen one (rename() unless set; nullptr restores it). Tests slow it
    // down to widen the moment in which other downloads of that name begin
    // and end.
    using RenameFunction = int (*)(const char *from, const char *to);
    static void setRenameFunction(RenameFunction rename);
    void cancel() override { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    void run(const QPointer<DownloadManager> &manager);
    // Hands a callback to the manager on the main thread, unless the item
    // was cancelled meanwhile (its item is gone then).
    void report(const QPointer<DownloadManager> &manager,
                std::function<void(DownloadManager &, const DownloadTransfer *)> callback);

    const Options m_options;
    std::atomic<bool> m_cancelled { false };
};

} // namespace tavik
