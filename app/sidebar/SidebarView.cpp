/*
 * Tree view over the Sidebar store that keeps its expansion and selection in step with the
 * store's, in both directions. Store signals rebuild the SidebarItemModel or mirror state into the
 * view with m_mirroring set, which stops the view's own expanded, collapsed and selection handlers
 * from writing back to the store. User actions go to the store, and only a real selection change
 * reaches the delegate. Drag and drop goes through SidebarDragDrop, and renames go through
 * SidebarBadgeCell's editEnded to the delegate. Rebuilds are coalesced, and deferred while an
 * editor is open.
 */
#include "app/sidebar/SidebarView.h"

#include "app/core/WindowLayoutRules.h"
#include "app/sidebar/SidebarBadgeCell.h"
#include "app/sidebar/SidebarItemModel.h"
#include "app/core/SidebarEditRules.h"
#include "app/core/WindowLayoutRules.h"
#include "platform/NotificationCenter.h"
#include "sync/Sidebar.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

namespace tavik {

SidebarView::SidebarView(Sidebar &sidebar, SidebarViewDelegate &delegate, QWidget *parent)
    : QTreeView(parent)
    , m_sidebar(sidebar)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("sidebar"));
    setHeaderHidden(true);
    setIndentation(10);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Renames start from the keyboard or the rename commands; a double
    // click opens and closes folders.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setExpandsOnDoubleClick(false);
    setFrameShape(QFrame::NoFrame);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The helper is given this view, so only drags from widgets in this view's window are
    // accepted.
    m_dragDrop = std::make_unique<SidebarDragDrop>(sidebar, this);

    m_model = new SidebarItemModel(sidebar, this);
    m_cell = new SidebarBadgeCell(this);
    setModel(m_model);
    setItemDelegate(m_cell);
    connect(m_cell, &SidebarBadgeCell::editEnded, this,
            [this](const QModelIndex &index, const QString &text) {
                if (const SidebarNodePtr node = m_model->nodeAt(index))
                    m_delegate.sidebarEditEnded(node, text);
            });

    connect(&sidebar, &Sidebar::structureChanged, this, &SidebarView::scheduleRebuild);
    connect(&sidebar, &Sidebar::reloaded, this, &SidebarView::reloadData);
    connect(&sidebar, &Sidebar::selectionChanged, this, &SidebarView::storeSelectionChanged);
    connect(&sidebar, &Sidebar::expansionChanged, this, &SidebarView::storeExpansionChanged);
    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { userExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { userExpanded(index, false); });

    connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { applyBackground(state == Qt::ApplicationActive); });
    // The background is set now and again on each application state change, so an inactive
    // application shows the paler tint.
    applyBackground(QGuiApplication::applicationState() == Qt::ApplicationActive);
    handleFontChange();
    verticalScrollBar()->setValue(0);
}

SidebarView::~SidebarView() = default;

SidebarNodePtr SidebarView::selectedNode() const
{
    return m_sidebar.selectedNode();
}

int SidebarView::selectedVisibleRow() const
{
    return int(m_sidebar.selectedRow());
}

void SidebarView::scheduleRebuild()
{
    // Building the tree adds hundreds of rows one by one: one rebuild for all.
    if (m_rebuildScheduled)
        return;
    m_rebuildScheduled = true;
    // A zero-delay single-shot timer runs once control returns to the event loop; if a reloadData
    // runs first it clears the flag, so the queued one then does nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildScheduled)
            reloadData();
    });
}

void SidebarView::reloadData()
{
    m_rebuildScheduled = false;
    // A model reset during a rename would end the open editor, so the rebuild waits for
    // closeEditor.
    if (state() == EditingState) {
        m_rebuildAfterEdit = true;
        return;
    }
    m_rebuildAfterEdit = false;
    const int scroll = verticalScrollBar()->value();
    // While the model is rebuilt and re-expanded, the expansion and selection signals the view
    // emits must not flow back into the store.
    m_mirroring = true;
    m_model->rebuild();
    mirrorExpansion();
    mirrorSelection();
    m_mirroring = false;
    // The scroll position read before the reset is put back, so a rebuild does not jump the list.
    verticalScrollBar()->setValue(scroll);
}

bool SidebarView::renameCurrentRow()
{
    const QModelIndex index = currentIndex();
    // Only rows that SidebarEditRules allows, judged by their parent's key, can be renamed this
    // way.
    if (!SidebarEditRules::renameCommandEdits(
            index.data(SidebarItemModel::ParentKeyRole).toString()))
        return false;
    // The override holds only for this edit call, which is when QTreeView checks the row's flags.
    m_model->setEditableOverride(index);
    const bool opened = edit(index, AllEditTriggers, nullptr);
    m_model->setEditableOverride({});
    return opened;
}

bool SidebarView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!QTreeView::edit(index, trigger, event))
        return false;
    // The store hears of a rename only once an editor is actually open.
    if (state() == EditingState)
        m_sidebar.setIsEditing(1);
    return true;
}

void SidebarView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeView::closeEditor(editor, hint);
    // While the view still reports EditingState an editor remains open, so the store flag and any
    // deferred rebuild wait.
    if (state() == EditingState)
        return;
    m_sidebar.setIsEditing(0);
    if (m_rebuildAfterEdit)
        reloadData();
}

void SidebarView::mirrorExpansion()
{
    // Parents before children: a child's row exists once its parent opened.
    QList<QModelIndex> pending;
    // Breadth-first from the top rows; only children of nodes the store marks expanded are queued,
    // so closed subtrees are not visited.
    for (int row = 0; row < m_model->rowCount(); ++row)
        pending.append(m_model->index(row, 0));
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeFirst();
        const SidebarNodePtr node = m_model->nodeAt(index);
        if (!node || !m_sidebar.isItemExpanded(node->nodeKey()))
            continue;
        setExpanded(index, true);
        for (int row = 0; row < m_model->rowCount(index); ++row)
            pending.append(m_model->index(row, 0, index));
    }
}

void SidebarView::mirrorSelection()
{
    const qsizetype row = m_sidebar.selectedRow();
    const Sidebar::Row selected = m_sidebar.itemAtRow(row);
    const QModelIndex index = m_model->indexFor(selected.node, selected.parent);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
}

void SidebarView::storeSelectionChanged()
{
    // The previous flag is restored, not cleared, because this can run inside reloadData's
    // mirroring.
    const bool wasMirroring = m_mirroring;
    m_mirroring = true;
    mirrorSelection();
    m_mirroring = wasMirroring;
    // Selecting the row that is already selected changes nothing: the list
    // it shows must not be loaded again (the engine re-selects the saved row
    // a moment after start-up, by when the user may have chosen it).
    const Sidebar::Row row = m_sidebar.itemAtRow(m_sidebar.selectedRow());
    const QStringList selected { row.node ? row.node->nodeKey() : QString(),
                                 row.parent ? row.parent->nodeKey() : QString() };
    // A selection is identified by the pair of node key and parent key, so choosing the same node
    // under another parent counts as a change.
    const bool same = selected == m_lastSelected;
    m_lastSelected = selected;
    // The pair is recorded even while mirroring, so a later signal for the same row is seen as no
    // change.
    if (wasMirroring || same)
        return;
    if (const SidebarNodePtr node = m_sidebar.selectedNode())
        m_delegate.sidebarSelectionDidChange(node);
}

void SidebarView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Selections the view makes while mirroring the store are not written back to it.
    if (m_mirroring || selected.indexes().isEmpty())
        return;
    const QModelIndex index = selected.indexes().first();
    const SidebarNodePtr node = m_model->nodeAt(index);
    const SidebarNodePtr parent = m_model->nodeAt(index.parent());
    const QList<Sidebar::Row> rows = m_sidebar.visibleRows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        // Matching both node and parent finds the one visible row the user clicked, even when the
        // node appears several times.
        if (rows.at(row).node == node && rows.at(row).parent == parent) {
            m_sidebar.selectRow(row);
            return;
        }
    }
}

// --- Drag and drop -------------------------------------------------------------------------

void SidebarView::startDrag(Qt::DropActions)
{
    const SidebarNodePtr node = selectedNode();
    QMimeData *data = m_dragDrop->mimeDataFor(node);
    if (!data)
        return;
    // The row is taken now because exec blocks until the drag ends, and the row is needed
    // afterwards.
    const qsizetype row = selectedVisibleRow();
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    // Only where the platform says where the pointer is (not under Wayland)
    // does a drag that nobody took count as one out of the window: a feed
    // never leaves its folder on a guess.
    if (action != Qt::IgnoreAction || QGuiApplication::platformName() == QLatin1String("wayland"))
        return;
    // The drag was taken nowhere; it counts as leaving the window only if the pointer ended
    // outside the window's frame.
    if (!window()->frameGeometry().contains(QCursor::pos()))
        m_dragDrop->dragEndedOutside(node, row);
}

std::pair<SidebarNodePtr, qsizetype> SidebarView::dropTarget(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return { nullptr, -1 };
    // The outer quarters of a row are the gaps above and below it.
    const QRect rect = visualRect(index);
    // With a 24-pixel row starting at y = 0 the margin is 6. Below 6 means the gap before this row
    // in its parent. From 17 (bottom() 23 minus 6) means the gap after it, unless the row is
    // expanded. Anything between means on the row (-1). Top-level rows never offer gaps.
    const int margin = rect.height() / 4;
    if (position.y() < rect.top() + margin && index.parent().isValid())
        return { m_model->nodeAt(index.parent()), index.row() };
    if (position.y() >= rect.bottom() - margin && index.parent().isValid() && !isExpanded(index))
        return { m_model->nodeAt(index.parent()), index.row() + 1 };
    return { m_model->nodeAt(index), -1 };
}

void SidebarView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering is judged exactly like moving, so an unwanted drag is refused from the start.
    dragMoveEvent(event);
}

void SidebarView::dragMoveEvent(QDragMoveEvent *event)
{
    const auto [proposed, childIndex] = dropTarget(event->position().toPoint());
    const SidebarDropRules::Decision decision
        = m_dragDrop->validate(*event->mimeData(), event->source(), proposed, childIndex);
    if (decision.operation == SidebarDropRules::None) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void SidebarView::dropEvent(QDropEvent *event)
{
    const auto [proposed, childIndex] = dropTarget(event->position().toPoint());
    // accept validates again and calls the handler; a refused drop is ignored, so the source sees
    // no action.
    if (m_dragDrop->accept(*event->mimeData(), event->source(), proposed, childIndex)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SidebarView::storeExpansionChanged(const QString &key, bool expanded)
{
    const bool wasMirroring = m_mirroring;
    m_mirroring = true;
    for (const QModelIndex &index : m_model->indexesForKey(key))
        setExpanded(index, expanded);
    // Opening a node makes its children's rows reachable, so their stored expansion is applied
    // too.
    if (expanded)
        mirrorExpansion();
    m_mirroring = wasMirroring;
}

void SidebarView::userExpanded(const QModelIndex &index, bool expanded)
{
    // Expansion the view performs while mirroring came from the store and is not sent back.
    if (m_mirroring)
        return;
    const SidebarNodePtr node = m_model->nodeAt(index);
    if (!node)
        return;
    // The store writes "sidebarexpanded" at once and tells every occurrence.
    if (expanded)
        m_sidebar.expandItem(node);
    else
        m_sidebar.collapseItem(node);
}

void SidebarView::keyPressEvent(QKeyEvent *event)
{
    const SidebarNodePtr node = selectedNode();
    const QModelIndex current = currentIndex();
    if (node && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        const qint32 type = node->nodeType();
        const bool opens = type == SidebarNode::Folder || type == SidebarNode::Section;
        if (event->key() == Qt::Key_Right) {
            // Right on a leaf, or on a folder or section that is already open, moves focus to the
            // article list instead of descending.
            if (type == SidebarNode::Leaf || (opens && isExpanded(current))) {
                m_delegate.setFocusOnArticlesTable();
                return;
            }
            if (opens) {
                expand(current);
                return;
            }
        } else if (opens) {
            if (isExpanded(current))
                collapse(current);
            // Left on a folder or section is always consumed, collapsing it only if open; it never
            // moves to the parent row.
            return;
        }
    }
    // On a feed "0" opens the feed's website; the window's key map would
    // open the selected article's.
    if (node && event->text() == QLatin1String("0") && node->parentKey() == QLatin1String("2")) {
        m_delegate.openAboURL();
        return;
    }
    // Keys not handled above go to the delegate first, and reach QTreeView's default handling only
    // if it declines them.
    if (!m_delegate.handleKeyDown(event))
        QTreeView::keyPressEvent(event);
}

void SidebarView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Rows with children toggle open and closed on double click; other rows get the default
    // handling and then the delegate's openAboURL.
    if (index.isValid() && m_model->rowCount(index) > 0) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    if (index.isValid())
        m_delegate.openAboURL();
}

// Posts the node under the pointer as "sidebarSelectionChanges"; a click on empty space posts
// nothing, and the view's selection is not changed.
void SidebarView::contextMenuEvent(QContextMenuEvent *event)
{
    // The row menus set themselves up for the clicked row from this.
    if (const SidebarNodePtr node = m_model->nodeAt(indexAt(event->pos())))
        NotificationCenter::defaultCenter().postNotification(
            QStringLiteral("sidebarSelectionChanges"), QVariant::fromValue(node));
}

void SidebarView::handleFontChange()
{
    m_cell->setFont(SidebarBadgeCell::sidebarFont());
    // The view's font follows the cell's, and doItemsLayout recomputes row heights from the new
    // sizeHint.
    setFont(m_cell->font());
    doItemsLayout();
}

void SidebarView::setSidebarEnabledColor()
{
    applyBackground(true);
}

void SidebarView::setSidebarDisabledColor()
{
    applyBackground(false);
}

void SidebarView::applyBackground(bool active)
{
    QPalette palette = this->palette();
    // Hue and value stay the same either way; only saturation changes, 0.07 while the application
    // is active and 0.01 otherwise, so the faint tint fades to near grey.
    const QColor background = QColor::fromHsvF(0.58f, active ? 0.07f : 0.01f, 0.87f, 1.0f);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    // Captions stay dark on the light background whatever the desktop theme.
    palette.setColor(QPalette::Text, QColor(0x1d, 0x22, 0x28));
    setPalette(palette);
}

} // namespace tavik
