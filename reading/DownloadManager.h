#pragma once

#include "reading/DownloadItem.h"

#include <QList>
#include <QObject>
#include <QString>

namespace tavik {

class DownloadShellPort;
class GoogleConnector;
class UserDefaults;

// The one list of downloads: starts URL downloads, follows every transfer
// (ours and web pages') through its callbacks, keeps the list saved in
// "DownloadsList" and reports progress as "DownloadsListChange". Main thread
// only; transfers report here through the main thread.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    static const QString DownloadsListChangeNotification; // "DownloadsListChange"
    static const QString DownloadCompletedNotification; // "DownloadCompleted"
    static const QString DownloadsListKey; // "DownloadsList"
    static const QString DownloadFolderKey; // "downloadfolder"

    // Idle limits of a transfer: the signed one and the plain one.
    static constexpr double SignedIdleTimeout = 30.0;
    static constexpr double PlainIdleTimeout = 60.0;

    explicit DownloadManager(UserDefaults &defaults, QObject *parent = nullptr);
    ~DownloadManager() override;

    // The program's manager, made (and its saved list restored) on first use.
    static DownloadManager &sharedInstance();

    void setShellPort(DownloadShellPort *port) { m_shell = port; }
    // Tests: shorter idle limits.
    void setIdleTimeouts(double signedSeconds, double plainSeconds);

    // "downloadfolder" when it names a directory, else the desktop folder,
    // else the home folder.
    QString downloadFolder() const;
    // The download folder with the network-given name, made safe, appended.
    QString fullDownloadPath(const QString &fileName) const;
    bool isFileDownloaded(const QString &path) const;

    // What a download does with a file already at its path.
    enum class Existing {
        // Keeps it and writes under a free "name-1.ext" beside it.
        Keep,
        // Replaces it, once the transfer has succeeded (a file the user
        // chose to replace in a save panel).
        ReplaceOnSuccess,
    };

    // Download `url` into `path`. With a connector the request is signed
    // where the reader service's token may go. Null when no transfer could
    // be made (not http/https).
    DownloadItemPtr downloadFile(const QString &path, const QString &url,
                                 GoogleConnector *connector, Existing existing = Existing::Keep);
    DownloadItemPtr downloadFile(const QString &path, const QString &url);

    const QList<DownloadItemPtr> &downloadsList() const { return m_downloadsList; }
    int activeDownloads() const { return m_activeDownloads; }

    // A running item is cancelled first, so that its transfer stops and the
    // count of running transfers stays true.
    void removeItem(const DownloadItemPtr &item);
    void cancelItem(const DownloadItemPtr &item);
    void clearList();
    void archiveDownloadsList();
    void unarchiveDownloadsList();
    DownloadItemPtr itemForDownload(const DownloadTransfer *transfer) const;
    void notifyDownloadItemChange(const DownloadItemPtr &item);

    // Transfer callbacks, in the order a transfer makes them.
    void downloadDidBegin(const std::shared_ptr<DownloadTransfer> &transfer,
                          const QString &requestPath);
    void didReceiveResponse(const DownloadTransfer *transfer, qint64 expectedLength);
    // The path for a web download from its suggested name; the item takes it.
    QString decideDestinationWithSuggestedFilename(const DownloadTransfer *transfer,
                                                   const QString &suggestedName);
    void didCreateDestination(const DownloadTransfer *transfer, const QString &path);
    void didReceiveDataOfLength(const DownloadTransfer *transfer, qint64 length);
    void willResumeWithResponse(const DownloadTransfer *transfer, qint64 fromByte);
    void downloadDidFinish(const DownloadTransfer *transfer);
    void didFailWithError(const DownloadTransfer *transfer);
    // MacBinary and BinHex would be decoded; nothing here decodes them.
    static bool shouldDecodeSourceDataOfMIMEType(const QString &mimeType);

private:
    DownloadItemPtr startDownload(const QString &path, const QString &url, double idleTimeout,
                                  GoogleConnector *connector, Existing existing);
    void lowerActiveDownloads();
    void removeFromList(const DownloadItemPtr &item);

    UserDefaults &m_defaults;
    DownloadShellPort *m_shell = nullptr;
    QList<DownloadItemPtr> m_downloadsList;
    int m_activeDownloads = 0;
    double m_signedIdleTimeout = SignedIdleTimeout;
    double m_plainIdleTimeout = PlainIdleTimeout;
};

} // namespace tavik
