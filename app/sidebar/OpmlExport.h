#pragma once

#include "reading/DownloadItem.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

class QWidget;

namespace tavik {

class DownloadManager;
class GoogleConnector;

// Exports the subscriptions as OPML: a save panel on the window, then the
// service's export downloaded, signed, into the chosen file.
class OpmlExport : public QObject
{
    Q_OBJECT

public:
    OpmlExport(std::shared_ptr<GoogleConnector> connector, DownloadManager &downloads,
               QWidget *window, QObject *parent = nullptr);

    // The reader service's export of the subscriptions.
    static QUrl exportUrl();

    // Opens the window-modal save panel.
    void exportFeedsAsOPML();
    // The panel's end: 1 (OK) downloads into `path`.
    DownloadItemPtr exportSubscriptionsSavePanelDidEnd(int returnCode, const QString &path);

    QFileDialog *openPanel() const { return m_panel; }

private:
    std::shared_ptr<GoogleConnector> m_connector;
    DownloadManager &m_downloads;
    QWidget *m_window;
    QPointer<QFileDialog> m_panel;
};

} // namespace tavik
