/*
 * Adds hooks to a plain table view. Tooltips are asked of the owner's delegate cell by cell. A
 * context menu opens only after the owner's menuWillAppear has run, and only when a row is
 * selected. An unmodified space goes to the owner's preview toggle, and any hook left empty turns
 * its feature off.
 */
#include "reading/ui/ExtendedTableView.h"

#include "reading/ui/PlainText.h"
#include "reading/ui/ReadingImages.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>

namespace tavik {

ExtendedTableView::ExtendedTableView(QWidget *parent)
    : QTableView(parent)
{ }

void ExtendedTableView::setHeaderImage(int column, const QString &imageName)
{
    // Without a model the call is ignored; with one, the image is stored as the header section's
    // decoration.
    if (model())
        model()->setHeaderData(column, Qt::Horizontal, ReadingImages::icon(imageName),
                               Qt::DecorationRole);
}

QMenu *ExtendedTableView::menuForEvent(const QPoint &viewportPos)
{
    // Runs before the selection check, so the owner can select the row under the pointer and make
    // the menu available.
    if (m_delegate.menuWillAppear)
        m_delegate.menuWillAppear(viewportPos);
    if (!selectionModel() || !selectionModel()->hasSelection())
        return nullptr;
    return m_menu;
}

bool ExtendedTableView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    // Tooltips stay hidden unless both hooks exist and the first answers true; the event is
    // consumed either way.
    if (!m_delegate.shouldDisplayCellToolTips || !m_delegate.shouldDisplayCellToolTips()
        || !m_delegate.toolTip) {
        QToolTip::hideText();
        return true;
    }
    const QModelIndex index = indexAt(help->pos());
    const QString tip
        = index.isValid() ? m_delegate.toolTip(index.column(), index.row()) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), PlainText::toolTip(tip), viewport(),
                           visualRect(index));
    return true;
}

void ExtendedTableView::contextMenuEvent(QContextMenuEvent *event)
{
    // Context events arrive in widget coordinates, while indexAt and the delegate work in viewport
    // coordinates.
    const QPoint pos = viewport()->mapFrom(this, event->pos());
    if (QMenu *menu = menuForEvent(pos))
        menu->popup(event->globalPos());
}

void ExtendedTableView::keyPressEvent(QKeyEvent *event)
{
    // Space with modifiers, or space without the hook, keeps the table's own handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier
        && m_delegate.togglePreviewPanel) {
        m_delegate.togglePreviewPanel();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace tavik
