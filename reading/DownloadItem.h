#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

namespace tavik {

// A running transfer the download manager follows: a URL download of ours or
// a web page's download. Its owner's callbacks arrive on the main thread.
class DownloadTransfer
{
public:
    virtual ~DownloadTransfer() = default;
    // Stops the transfer; its partial file is removed. Any thread.
    virtual void cancel() = 0;
};

// One download in the downloads list. Main thread only.
class DownloadItem
{
public:
    enum State { Created = 0, Downloading = 1, Done = 2, Failed = 3, Cancelled = 4 };

    qint64 expectedSize() const { return m_expectedSize; }
    // Also resets the received size: a new response starts counting anew.
    void setExpectedSize(qint64 bytes)
    {
        m_expectedSize = bytes;
        m_fileSize = 0;
    }
    qint64 size() const { return m_fileSize; }
    void setSize(qint64 bytes) { m_fileSize = bytes; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    const QString &filename() const { return m_filename; }
    void setFilename(const QString &path) { m_filename = path; }
    const std::shared_ptr<DownloadTransfer> &download() const { return m_download; }
    void setDownload(std::shared_ptr<DownloadTransfer> transfer)
    {
        m_download = std::move(transfer);
    }
    const QDateTime &startTime() const { return m_startTime; }
    void setStartTime(const QDateTime &time) { m_startTime = time; }

    // The saved form: the path and the received size. An item read back is
    // done, whatever it was when saved; an unreadable entry gives null.
    QVariant archived() const;
    static std::shared_ptr<DownloadItem> fromArchived(const QVariant &entry);

    // The row's second line; empty for items that are not downloading or done.
    QString sizeText() const;
    // The last path component of the file name ("" without one).
    QString displayName() const;

private:
    qint64 m_expectedSize = 0;
    qint64 m_fileSize = 0;
    int m_state = Created;
    QString m_filename;
    std::shared_ptr<DownloadTransfer> m_download;
    QDateTime m_startTime;
};

using DownloadItemPtr = std::shared_ptr<DownloadItem>;

} // namespace tavik

Q_DECLARE_METATYPE(tavik::DownloadItemPtr)
