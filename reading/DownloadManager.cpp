/*
 * Keeps the downloads list and turns a transfer's callbacks into item state, list notifications
 * and a saved copy of the list in user defaults. startDownload makes a UrlDownload and its item.
 * Every callback finds its item by the transfer pointer through itemForDownload. downloadDidBegin
 * moves an item to Downloading and counts it as active; finish, failure and cancel lower that
 * count, but only from Downloading. The list is saved on finish, failure, removal and clearing,
 * and sharedInstance restores it on first use.
 */
#include "reading/DownloadManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadFileNames.h"
#include "reading/DownloadShellPort.h"
#include "reading/UrlDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace tavik {

const QString DownloadManager::DownloadsListChangeNotification
    = QStringLiteral("DownloadsListChange");
const QString DownloadManager::DownloadCompletedNotification = QStringLiteral("DownloadCompleted");
const QString DownloadManager::DownloadsListKey = QStringLiteral("DownloadsList");
const QString DownloadManager::DownloadFolderKey = QStringLiteral("downloadfolder");

namespace {

QString expandTilde(const QString &path)
{
    // Only "~" and "~/..." are expanded; "~name" forms are left as they are.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

DownloadManager::DownloadManager(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{ }

DownloadManager::~DownloadManager()
{
    // Items restored from defaults have no transfer, so only live ones are cancelled.
    for (const DownloadItemPtr &item : std::as_const(m_downloadsList)) {
        if (item->download())
            item->download()->cancel();
    }
}

DownloadManager &DownloadManager::sharedInstance()
{
    // Built once on first use and parented to the application object; the saved list is loaded
    // before the first caller gets it.
    static DownloadManager *manager = [] {
        auto *made = new DownloadManager(UserDefaults::standardUserDefaults(),
                                         QCoreApplication::instance());
        made->unarchiveDownloadsList();
        return made;
    }();
    return *manager;
}

void DownloadManager::setIdleTimeouts(double signedSeconds, double plainSeconds)
{
    m_signedIdleTimeout = signedSeconds;
    m_plainIdleTimeout = plainSeconds;
}

QString DownloadManager::downloadFolder() const
{
    // Order of choice: the folder in defaults, then the desktop, then home; each must exist as a
    // directory.
    const QString chosen = expandTilde(m_defaults.stringForKey(DownloadFolderKey));
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return chosen;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

QString DownloadManager::fullDownloadPath(const QString &fileName) const
{
    // The name is sanitized, so a network name cannot leave the download folder.
    return QDir(downloadFolder()).filePath(DownloadFileNames::sanitizedFileName(fileName));
}

bool DownloadManager::isFileDownloaded(const QString &path) const
{
    const QString wanted = QDir::cleanPath(path);
    for (const DownloadItemPtr &item : m_downloadsList) {
        // Cleaned paths are compared without case, so "/a/./B.pdf" matches "/a/b.pdf". The first
        // matching item decides the answer.
        if (QDir::cleanPath(item->filename()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item->state() == DownloadItem::Done && QFileInfo::exists(item->filename());
    }
    return false;
}

DownloadItemPtr DownloadManager::downloadFile(const QString &path, const QString &url,
                                              GoogleConnector *connector, Existing existing)
{
    // The connector-backed form uses the signed timeout and the caller's choice on replacing; the
    // plain form uses the plain timeout and Keep.
    return startDownload(path, url, m_signedIdleTimeout, connector, existing);
}

DownloadItemPtr DownloadManager::downloadFile(const QString &path, const QString &url)
{
    return startDownload(path, url, m_plainIdleTimeout, nullptr, Existing::Keep);
}

DownloadItemPtr DownloadManager::startDownload(const QString &path, const QString &url,
                                               double idleTimeout, GoogleConnector *connector,
                                               Existing existing)
{
    const QUrl address(url);
    // Only http and https addresses with a path start; anything else returns null and adds no row.
    if (path.isEmpty() || !address.isValid()
        || (address.scheme() != QLatin1String("http")
            && address.scheme() != QLatin1String("https")))
        return nullptr;
    auto transfer = std::make_shared<UrlDownload>(UrlDownload::Options {
        path, address, idleTimeout, connector, existing == Existing::ReplaceOnSuccess });
    auto item = std::make_shared<DownloadItem>();
    item->setDownload(transfer);
    item->setFilename(path);
    // The item is listed before start, so a downloadDidBegin for this transfer finds it instead of
    // adding a second row.
    m_downloadsList.append(item);
    if (!transfer->start(this)) {
        // A failed start leaves no row behind.
        m_downloadsList.removeOne(item);
        return nullptr;
    }
    return item;
}

void DownloadManager::removeItem(const DownloadItemPtr &item)
{
    if (!item)
        return;
    // An unfinished item is cancelled instead, and cancelling removes it too.
    if (item->state() == DownloadItem::Downloading || item->state() == DownloadItem::Created) {
        cancelItem(item);
        return;
    }
    removeFromList(item);
}

void DownloadManager::cancelItem(const DownloadItemPtr &item)
{
    // A finished item cannot be cancelled, and an item that is no longer listed is ignored, so a
    // second cancel does nothing.
    if (!item || item->state() == DownloadItem::Done || !m_downloadsList.contains(item))
        return;
    if (item->download())
        item->download()->cancel();
    // Only a transfer that began is counted as running.
    if (item->state() == DownloadItem::Downloading)
        lowerActiveDownloads();
    item->setState(DownloadItem::Cancelled);
    // Listeners are told before removal, so they still see the item as Cancelled.
    notifyDownloadItemChange(item);
    removeFromList(item);
}

void DownloadManager::removeFromList(const DownloadItemPtr &item)
{
    m_downloadsList.removeOne(item);
    archiveDownloadsList();
}

void DownloadManager::clearList()
{
    // Walks backwards so removeAt does not shift indexes still to be visited; only Downloading
    // items stay, including Created ones being dropped.
    for (qsizetype i = m_downloadsList.size() - 1; i >= 0; --i) {
        if (m_downloadsList.at(i)->state() != DownloadItem::Downloading)
            m_downloadsList.removeAt(i);
    }
    // A null item tells listeners that the whole list changed.
    notifyDownloadItemChange(nullptr);
    archiveDownloadsList();
}

void DownloadManager::archiveDownloadsList()
{
    QVariantList entries;
    entries.reserve(m_downloadsList.size());
    for (const DownloadItemPtr &item : std::as_const(m_downloadsList))
        entries.append(item->archived());
    // Every listed item is saved, running ones included; read back, each becomes Done.
    m_defaults.setArray(DownloadsListKey, entries);
}

void DownloadManager::unarchiveDownloadsList()
{
    const QVariantList entries = m_defaults.arrayForKey(DownloadsListKey);
    for (const QVariant &entry : entries) {
        // Entries that fromArchived refuses are skipped without notice.
        if (DownloadItemPtr item = DownloadItem::fromArchived(entry))
            m_downloadsList.append(std::move(item));
    }
}

DownloadItemPtr DownloadManager::itemForDownload(const DownloadTransfer *transfer) const
{
    if (!transfer)
        return nullptr;
    // Searches from the newest item, so the latest row for a transfer wins.
    for (qsizetype i = m_downloadsList.size() - 1; i >= 0; --i) {
        if (m_downloadsList.at(i)->download().get() == transfer)
            return m_downloadsList.at(i);
    }
    return nullptr;
}

void DownloadManager::notifyDownloadItemChange(const DownloadItemPtr &item)
{
    NotificationCenter::defaultCenter().postNotification(
        DownloadsListChangeNotification, item ? QVariant::fromValue(item) : QVariant());
}

void DownloadManager::lowerActiveDownloads()
{
    // Clamped so the count never goes below zero.
    m_activeDownloads = std::max(0, m_activeDownloads - 1);
}

void DownloadManager::downloadDidBegin(const std::shared_ptr<DownloadTransfer> &transfer,
                                       const QString &requestPath)
{
    DownloadItemPtr item = itemForDownload(transfer.get());
    if (!item) {
        // A transfer that downloadFile did not start, such as a web page's download, gets its row
        // here.
        item = std::make_shared<DownloadItem>();
        item->setDownload(transfer);
        m_downloadsList.append(item);
    }
    item->setState(DownloadItem::Downloading);
    // A path already set by startDownload or a chosen destination is kept.
    if (item->filename().isEmpty())
        item->setFilename(requestPath);
    ++m_activeDownloads;
    item->setStartTime(QDateTime::currentDateTime());
    notifyDownloadItemChange(item);
    if (m_shell)
        m_shell->conditionalShowDownloadsWindow();
}

void DownloadManager::didReceiveResponse(const DownloadTransfer *transfer, qint64 expectedLength)
{
    if (DownloadItemPtr item = itemForDownload(transfer)) {
        // This also resets the received size to 0, so a new response counts anew.
        item->setExpectedSize(expectedLength);
        notifyDownloadItemChange(item);
    }
}

QString DownloadManager::decideDestinationWithSuggestedFilename(const DownloadTransfer *transfer,
                                                                const QString &suggestedName)
{
    const DownloadItemPtr item = itemForDownload(transfer);
    const QString path = DownloadFileNames::destinationForSuggestedName(
        downloadFolder(), item ? item->filename() : QString(), suggestedName);
    // The item takes the destination, so the row and isFileDownloaded use the final path.
    if (item)
        item->setFilename(path);
    return path;
}

void DownloadManager::didCreateDestination(const DownloadTransfer *transfer, const QString &path)
{
    if (DownloadItemPtr item = itemForDownload(transfer))
        item->setFilename(path);
}

void DownloadManager::didReceiveDataOfLength(const DownloadTransfer *transfer, qint64 length)
{
    if (DownloadItemPtr item = itemForDownload(transfer)) {
        item->setSize(item->size() + length);
        notifyDownloadItemChange(item);
    }
}

void DownloadManager::willResumeWithResponse(const DownloadTransfer *transfer, qint64 fromByte)
{
    if (DownloadItemPtr item = itemForDownload(transfer)) {
        // Received bytes restart at the resume point, and later data is added to it.
        item->setSize(fromByte);
        notifyDownloadItemChange(item);
    }
}

void DownloadManager::downloadDidFinish(const DownloadTransfer *transfer)
{
    const DownloadItemPtr item = itemForDownload(transfer);
    if (!item)
        return;
    // Lowered only from Downloading, matching the increment in downloadDidBegin.
    if (item->state() == DownloadItem::Downloading)
        lowerActiveDownloads();
    item->setState(DownloadItem::Done);
    notifyDownloadItemChange(item);
    archiveDownloadsList();
    const QString name = item->filename().isEmpty() ? QString() : item->displayName();
    if (m_shell)
        m_shell->growlNotify(tr("Download completed"), tr("File %1 downloaded").arg(name),
                             tr("Download completed"));
    // Posted whether or not a shell is set; it carries the display name, empty without a file
    // name.
    NotificationCenter::defaultCenter().postNotification(DownloadCompletedNotification, name);
}

void DownloadManager::didFailWithError(const DownloadTransfer *transfer)
{
    const DownloadItemPtr item = itemForDownload(transfer);
    if (!item)
        return;
    if (item->state() == DownloadItem::Downloading)
        lowerActiveDownloads();
    item->setState(DownloadItem::Failed);
    notifyDownloadItemChange(item);
    archiveDownloadsList();
    if (m_shell)
        m_shell->growlNotify(tr("Download failed"),
                             tr("File %1 failed to download").arg(item->displayName()),
                             tr("Download failed"));
}

bool DownloadManager::shouldDecodeSourceDataOfMIMEType(const QString &mimeType)
{
    // Only these two MIME types are decoded; every other type is left as received.
    return mimeType == QLatin1String("application/macbinary")
        || mimeType == QLatin1String("application/mac-binhex40");
}

} // namespace tavik
