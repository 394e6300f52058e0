#pragma once

#include "sync/SidebarNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <memory>
#include <vector>

namespace tavik {

class Sidebar;

// The sidebar's node store as a Qt item model. One node may hang under
// several parents (a feed under FEEDS and under its folder), so every row is
// a handle for one (node, parent) occurrence; the handles are rebuilt from
// the store when its structure changes, while a badge or caption change
// repaints every occurrence of the key in place.
class SidebarItemModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        NodeKeyRole = Qt::UserRole + 1,
        NodeTypeRole,
        BadgeCountRole,
        HasBadgeRole,
        IconRole,
        ParentKeyRole,
    };

    explicit SidebarItemModel(Sidebar &sidebar, QObject *parent = nullptr);
    ~SidebarItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

    SidebarNodePtr nodeAt(const QModelIndex &index) const;
    // The index of the occurrence of `node` under `parentNode` (null: the top
    // level); invalid when there is none.
    QModelIndex indexFor(const SidebarNodePtr &node, const SidebarNodePtr &parentNode) const;
    // Every occurrence of the key's node.
    QList<QModelIndex> indexesForKey(const QString &key) const;

    // Builds the handles from the store anew (a model reset).
    void rebuild();

    // While set, that one row counts as editable whatever its node says:
    // the rename commands edit rows the node does not let the user edit.
    void setEditableOverride(const QModelIndex &index) { m_editableOverride = index; }

signals:
    void aboutToRebuild();
    void rebuilt();

private:
    struct Handle;

    void appendChildren(Handle &handle, QSet<const SidebarNode *> &path);
    QModelIndex indexOf(const Handle *handle) const;
    void nodeChanged(const QString &key);

    Sidebar &m_sidebar;
    QPersistentModelIndex m_editableOverride;
    std::unique_ptr<Handle> m_root;
    QHash<const SidebarNode *, QList<Handle *>> m_occurrences;
};

} // namespace tavik
