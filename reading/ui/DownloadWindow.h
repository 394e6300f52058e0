#pragma once

#include "platform/NotificationCenter.h"
#include "reading/DownloadItem.h"

#include <QWidget>
#include <functional>

class QMenu;
class QPushButton;

namespace tavik {

class DownloadListModel;
class DownloadManager;
class ExtendedTableView;

// The downloads window: the manager's list with each file's icon, name and
// size or progress; open, preview, show in the file manager, remove and
// cancel on the selected row, and clearing what has ended.
class DownloadWindow : public QWidget
{
    Q_OBJECT
public:
    // What reaches the desktop; each takes the absolute path of a finished
    // download. The defaults open the file or its folder with the desktop's
    // applications.
    struct Desktop
    {
        std::function<void(const QString &path)> openFile;
        std::function<void(const QString &path)> showInFileManager;
        // Shows the previewer for the file, or closes it when it is open.
        std::function<void(const QString &path)> togglePreview;
    };

    explicit DownloadWindow(DownloadManager &manager, QWidget *parent = nullptr);
    DownloadWindow(DownloadManager &manager, Desktop desktop, QWidget *parent = nullptr);
    ~DownloadWindow() override;

    // The commands on the selected row; nothing without one.
    void handleDoubleClick();
    void showInFinder();
    void showInQuicklook();
    void removeFromList();
    void cancelDownload();
    void clearList();
    void togglePreviewPanel();

    void handleDownloadsChange(const DownloadItemPtr &item);

    ExtendedTableView *table() const { return m_table; }
    QPushButton *clearButton() const { return m_clearButton; }
    QMenu *menu() const { return m_menu; }
    DownloadItemPtr selectedItem() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void windowDidLoad();
    void reloadData();
    void menuWillAppear(const QPoint &viewportPos);
    // The selected item when it is done and its file is there.
    DownloadItemPtr selectedFinishedItem() const;

    DownloadManager &m_manager;
    Desktop m_desktop;
    DownloadListModel *m_model = nullptr;
    ExtendedTableView *m_table = nullptr;
    QPushButton *m_clearButton = nullptr;
    QMenu *m_menu = nullptr;
    int m_lastCount = 0;
    NotificationCenter::ObserverToken m_observer;
};

} // namespace tavik
