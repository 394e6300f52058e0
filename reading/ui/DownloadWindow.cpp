/*
 * Shows the download manager's list in a one-column table and applies the open, preview, reveal,
 * remove and cancel commands to the selected row. Commands that touch files go through the Desktop
 * hooks, each filled from defaults when left empty, and act only on items that are done and whose
 * file exists. List changes arrive through a notification observer registered at construction and
 * removed in the destructor. A change in the list's length reloads everything and selects the
 * changed item, while a change at the same length redraws just that item's row. Window geometry
 * persists in user defaults as base64.
 */
#include "reading/ui/DownloadWindow.h"

#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "reading/ui/DownloadListModel.h"
#include "reading/ui/ExtendedTableView.h"
#include "reading/ui/ImageAndTextCell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavik {

namespace {

// User-defaults key for the saved window geometry.
const QString FrameKey = QStringLiteral("downloadWindow");

DownloadWindow::Desktop defaultDesktop()
{
    DownloadWindow::Desktop desktop;
    desktop.openFile
        = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // Opens the file's containing folder rather than the file itself.
    desktop.showInFileManager = [](const QString &path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    // Preview defaults to opening the file, so by default the toggle only opens and never closes.
    desktop.togglePreview = desktop.openFile;
    return desktop;
}

} // namespace

DownloadWindow::DownloadWindow(DownloadManager &manager, QWidget *parent)
    : DownloadWindow(manager, defaultDesktop(), parent)
{ }

DownloadWindow::DownloadWindow(DownloadManager &manager, Desktop desktop, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_manager(manager)
    , m_desktop(std::move(desktop))
{
    // Each empty hook is filled separately, so a caller can supply just one of them.
    const Desktop fallback = defaultDesktop();
    if (!m_desktop.openFile)
        m_desktop.openFile = fallback.openFile;
    if (!m_desktop.showInFileManager)
        m_desktop.showInFileManager = fallback.showInFileManager;
    if (!m_desktop.togglePreview)
        m_desktop.togglePreview = fallback.togglePreview;
    windowDidLoad();
}

DownloadWindow::~DownloadWindow()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void DownloadWindow::windowDidLoad()
{
    setObjectName(QStringLiteral("downloadWindow"));
    setWindowTitle(tr("Downloads"));
    resize(420, 360);
    // A missing setting decodes to empty and keeps the 420 × 360 size set just above.
    const QByteArray frame = QByteArray::fromBase64(
        UserDefaults::standardUserDefaults().stringForKey(FrameKey).toLatin1());
    if (!frame.isEmpty())
        restoreGeometry(frame);

    m_model = new DownloadListModel(this);
    m_table = new ExtendedTableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    auto *cell = new ImageAndTextCell(m_table);
    cell->setDrawsClippedText(true);
    m_table->setItemDelegateForColumn(0, cell);
    QFont small = m_table->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_table->setFont(small);
    // Rows fit two text lines (name, then size) or the 32-pixel icon, whichever is taller, plus 6.
    // Example: with a line spacing of 14, 2 × 14 + 6 = 34 against 32 + 6 = 38, so rows are 38
    // tall.
    const int lines = 2 * QFontMetrics(small).lineSpacing() + 6;
    m_table->verticalHeader()->setDefaultSectionSize(
        std::max(DownloadListModel::IconSize + 6, lines));
    connect(m_table, &QAbstractItemView::doubleClicked, this, &DownloadWindow::handleDoubleClick);

    m_menu = new QMenu(this);
    // Open reuses handleDoubleClick, so it acts on the selected row, not on a clicked position.
    m_menu->addAction(tr("Open"), this, &DownloadWindow::handleDoubleClick);
    m_menu->addAction(tr("Preview"), this, &DownloadWindow::showInQuicklook);
    m_menu->addAction(tr("Show in File Manager"), this, &DownloadWindow::showInFinder);
    m_menu->addAction(tr("Remove From List"), this, &DownloadWindow::removeFromList);
    m_menu->addAction(tr("Cancel"), this, &DownloadWindow::cancelDownload);
    m_table->setMenu(m_menu);
    // No tooltips; a right-click first selects the row under the pointer, and space inside the
    // table toggles the preview.
    m_table->setDelegate({ nullptr, nullptr, [this](const QPoint &pos) { menuWillAppear(pos); },
                           [this] { togglePreviewPanel(); } });

    m_clearButton = new QPushButton(tr("Clear"), this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    connect(m_clearButton, &QPushButton::clicked, this, &DownloadWindow::clearList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_clearButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(m_table, 1);
    buttons->setContentsMargins(8, 0, 8, 0);
    layout->addLayout(buttons);

    // The notification's object is read as the item that changed.
    m_observer = NotificationCenter::defaultCenter().addObserver(
        DownloadManager::DownloadsListChangeNotification, QVariant(),
        [this](const Notification &notification) {
            handleDownloadsChange(notification.object.value<DownloadItemPtr>());
        });
    // m_lastCount is still 0 here, so if the list already has items, the first notification counts
    // as a length change and reloads again.
    reloadData();
}

void DownloadWindow::reloadData()
{
    m_model->reload(m_manager.downloadsList());
    // Clear is enabled whenever the list has any item, whatever the items' states.
    m_clearButton->setEnabled(!m_manager.downloadsList().isEmpty());
}

void DownloadWindow::handleDownloadsChange(const DownloadItemPtr &item)
{
    const QList<DownloadItemPtr> &list = m_manager.downloadsList();
    // A different count means items were added or removed, so the table is rebuilt, and the
    // changed item's row is selected and scrolled into view.
    if (list.size() != m_lastCount) {
        reloadData();
        const int row = m_model->rowOf(item);
        if (row >= 0) {
            m_table->selectRow(row);
            m_table->scrollTo(m_model->index(row, 0));
        }
        m_lastCount = int(list.size());
        return;
    }
    const int row = m_model->rowOf(item);
    // With the count unchanged, only the changed item's row is redrawn.
    if (row >= 0 && row < m_lastCount)
        m_model->refreshRow(row);
}

DownloadItemPtr DownloadWindow::selectedItem() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // With several rows selected, the first one in the selection model's list is used.
    return rows.isEmpty() ? nullptr : m_model->itemAt(rows.first().row());
}

DownloadItemPtr DownloadWindow::selectedFinishedItem() const
{
    const DownloadItemPtr item = selectedItem();
    // Null unless the item is done and its file still exists, so for a moved or deleted download,
    // Open, Preview and Show do nothing.
    if (!item || item->state() != DownloadItem::Done || !QFileInfo::exists(item->filename()))
        return nullptr;
    return item;
}

void DownloadWindow::handleDoubleClick()
{
    if (const DownloadItemPtr item = selectedFinishedItem())
        m_desktop.openFile(item->filename());
}

void DownloadWindow::showInFinder()
{
    if (const DownloadItemPtr item = selectedFinishedItem())
        m_desktop.showInFileManager(item->filename());
}

void DownloadWindow::showInQuicklook()
{
    togglePreviewPanel();
}

void DownloadWindow::togglePreviewPanel()
{
    if (const DownloadItemPtr item = selectedFinishedItem())
        m_desktop.togglePreview(item->filename());
}

void DownloadWindow::removeFromList()
{
    const DownloadItemPtr item = selectedItem();
    if (!item)
        return;
    // The count is recorded right after the reload, so a later notification at this list length
    // only redraws a row instead of rebuilding the table.
    m_manager.removeItem(item);
    reloadData();
    m_lastCount = int(m_manager.downloadsList().size());
}

void DownloadWindow::cancelDownload()
{
    DownloadItemPtr item = selectedItem();
    if (!item)
        item = m_model->itemAt(m_table->currentIndex().row());
    // Done items are not cancelled; items in any other state go to the manager.
    if (!item || item->state() == DownloadItem::Done)
        return;
    m_manager.cancelItem(item);
    reloadData();
    m_lastCount = int(m_manager.downloadsList().size());
}

void DownloadWindow::clearList()
{
    // The table is updated only through the manager's notification; m_lastCount is left alone
    // here.
    m_manager.clearList();
}

void DownloadWindow::menuWillAppear(const QPoint &viewportPos)
{
    const QModelIndex index = m_table->indexAt(viewportPos);
    // A right-click keeps a multi-row selection; outside any row it keeps the selection too, and
    // the menu then opens only if something was already selected.
    if (!index.isValid() || m_table->selectionModel()->selectedRows().size() > 1)
        return;
    m_table->selectRow(index.row());
}

void DownloadWindow::keyPressEvent(QKeyEvent *event)
{
    // Only an unmodified space toggles the preview; with modifiers the key goes on to QWidget.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        togglePreviewPanel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DownloadWindow::closeEvent(QCloseEvent *event)
{
    // Saved only when the window closes; windowDidLoad restores it.
    UserDefaults::standardUserDefaults().setString(FrameKey,
                                                   QString::fromLatin1(saveGeometry().toBase64()));
    QWidget::closeEvent(event);
}

} // namespace tavik
