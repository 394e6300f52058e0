/*
 * Offers a window-modal save panel for the subscriptions export. Once the user confirms a path, it
 * hands the reader service's export URL, the connector and that path to the download manager.
 * exportFeedsAsOPML opens at most one panel at a time. The panel's finished signal feeds
 * exportSubscriptionsSavePanelDidEnd, which starts the download and returns its item.
 */
#include "app/sidebar/OpmlExport.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderRequest.h"
#include "reading/DownloadManager.h"

#include <QFileDialog>

namespace tavik {

OpmlExport::OpmlExport(std::shared_ptr<GoogleConnector> connector, DownloadManager &downloads,
                       QWidget *window, QObject *parent)
    : QObject(parent)
    , m_connector(std::move(connector))
    , m_downloads(downloads)
    , m_window(window)
{ }

QUrl OpmlExport::exportUrl()
{
    return ReaderRequest::readerUrl(QStringLiteral("/reader/subscriptions/export"));
}

void OpmlExport::exportFeedsAsOPML()
{
    // m_panel is a QPointer and the panel deletes itself on close, so it is null again once the
    // previous panel is gone; a second call while one is open does nothing.
    if (m_panel)
        return;
    auto *panel = new QFileDialog(m_window, tr("Export Subscriptions To File"));
    panel->setObjectName(QStringLiteral("exportSubscriptionsPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setNameFilter(QStringLiteral("OPML (*.opml)"));
    panel->setDefaultSuffix(QStringLiteral("opml"));
    panel->selectFile(QStringLiteral("GoogleReader_subscriptions.opml"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList files = panel->selectedFiles();
        // Maps the dialog result to the 1/0 code the handler tests; an empty selection becomes an
        // empty path, which the handler refuses.
        exportSubscriptionsSavePanelDidEnd(result == QDialog::Accepted ? 1 : 0,
                                           files.isEmpty() ? QString() : files.constFirst());
    });
    m_panel = panel;
    panel->open();
}

DownloadItemPtr OpmlExport::exportSubscriptionsSavePanelDidEnd(int returnCode, const QString &path)
{
    if (returnCode != 1 || path.isEmpty())
        return nullptr;
    // The save panel has asked whether to replace a file of that name: the
    // export writes over it, once the service's answer is all on disk.
    return m_downloads.downloadFile(path, exportUrl().toString(), m_connector.get(),
                                    DownloadManager::Existing::ReplaceOnSuccess);
}

} // namespace tavik
