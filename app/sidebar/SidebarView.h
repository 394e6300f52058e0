#pragma once

#include "app/sidebar/SidebarDragDrop.h"
#include "sync/SidebarNode.h"

#include <QStringList>
#include <QTreeView>
#include <memory>

namespace tavik {

class Sidebar;
class SidebarBadgeCell;
class SidebarItemModel;

// What the sidebar outline asks of the window controller.
class SidebarViewDelegate
{
public:
    virtual ~SidebarViewDelegate() = default;
    // A row was selected by the user or the program (never by a reload that
    // restores the selection).
    virtual void sidebarSelectionDidChange(const SidebarNodePtr &node) = 0;
    virtual void setFocusOnArticlesTable() = 0;
    // An inline edit of the row ended with a non-empty text.
    virtual void sidebarEditEnded(const SidebarNodePtr &node, const QString &text) = 0;
    // Keys the outline does not handle itself; false lets Qt handle them.
    virtual bool handleKeyDown(QKeyEvent *event) = 0;
    // A feed row's double click: the feed's web site.
    virtual void openAboURL() { }
};

// The sidebar outline: a tree view over the node store. Selection and
// expansion live in the store (the engine selects and expands there too);
// the view mirrors them, and hands what the user does back to the store, so
// both always number the visible rows alike.
class SidebarView : public QTreeView
{
    Q_OBJECT

public:
    SidebarView(Sidebar &sidebar, SidebarViewDelegate &delegate, QWidget *parent = nullptr);
    ~SidebarView() override;

    Sidebar &sidebar() { return m_sidebar; }
    SidebarItemModel *itemModel() const { return m_model; }
    SidebarBadgeCell *badgeCell() const { return m_cell; }
    SidebarDragDrop &dragDrop() { return *m_dragDrop; }

    // The selected node, or null.
    SidebarNodePtr selectedNode() const;
    // The first selected visible row, or -1.
    int selectedVisibleRow() const;

    // Rebuilds the rows from the store, keeping selection and expansion,
    // starting no action and recording no collapse.
    void reloadData();
    // The rename commands: opens the editor on the current row when it is a
    // feed or folder row; answers whether one is open.
    bool renameCurrentRow();

    // The sidebar font and its row height, from the defaults.
    void handleFontChange();
    // The background follows the application's active state.
    void setSidebarEnabledColor();
    void setSidebarDisabledColor();

    using QTreeView::edit;

protected:
    // The store's edit flag is up exactly while an editor is open: a
    // sidebar reload asked for meanwhile is declined, and one the store
    // itself makes waits until the editor closes, so the typed name stays.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void scheduleRebuild();
    void mirrorExpansion();
    void mirrorSelection();
    void storeSelectionChanged();
    void storeExpansionChanged(const QString &key, bool expanded);
    void userExpanded(const QModelIndex &index, bool expanded);
    void applyBackground(bool active);
    // The row under a drop position and the gap among its children (-1: on it).
    std::pair<SidebarNodePtr, qsizetype> dropTarget(const QPoint &position) const;

    Sidebar &m_sidebar;
    SidebarViewDelegate &m_delegate;
    SidebarItemModel *m_model = nullptr;
    SidebarBadgeCell *m_cell = nullptr;
    std::unique_ptr<SidebarDragDrop> m_dragDrop;
    // While set, view changes come from the store (or a rebuild) and are not
    // handed back to it.
    bool m_mirroring = false;
    bool m_rebuildScheduled = false;
    // A rebuild asked for while an editor was open.
    bool m_rebuildAfterEdit = false;
    // The selected row's key and its parent's, as last handed on.
    QStringList m_lastSelected { QString(), QString() };
};

} // namespace tavik
