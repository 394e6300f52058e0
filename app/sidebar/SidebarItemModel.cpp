/*
 * Mirrors the Sidebar store's node tree as a single-column item model. rebuild walks the store's
 * roots depth-first and builds one Handle per (node, parent) occurrence. Each QModelIndex carries
 * its Handle as internal pointer, so index, parent and rowCount read the handle tree without
 * touching the store. m_occurrences maps each node to all its handles for indexFor, indexesForKey
 * and nodeChanged; the handles and those pointers last only until the next rebuild.
 */
#include "app/sidebar/SidebarItemModel.h"

#include "reading/ui/PlainText.h"
#include "sync/Sidebar.h"

#include <QSet>

namespace tavik {

// One row: the node shown, the handle it hangs under (for top-level rows, the root handle, whose
// node is null), its row within that parent, and the handles below it, which it owns.
struct SidebarItemModel::Handle
{
    SidebarNodePtr node;
    Handle *parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Handle>> children;
};

SidebarItemModel::SidebarItemModel(Sidebar &sidebar, QObject *parent)
    : QAbstractItemModel(parent)
    , m_sidebar(sidebar)
    , m_root(std::make_unique<Handle>())
{
    connect(&sidebar, &Sidebar::nodeChanged, this, &SidebarItemModel::nodeChanged);
    rebuild();
}

SidebarItemModel::~SidebarItemModel() = default;

void SidebarItemModel::rebuild()
{
    // aboutToRebuild precedes the reset and rebuilt follows it, so listeners see the old rows and
    // then the new ones.
    emit aboutToRebuild();
    beginResetModel();
    // Occurrence lists point into the old handles, so they are cleared before the old tree is
    // dropped.
    m_occurrences.clear();
    m_root = std::make_unique<Handle>();
    int row = 0;
    for (const SidebarNodePtr &node : m_sidebar.roots()) {
        auto handle = std::make_unique<Handle>();
        handle->node = node;
        handle->parent = m_root.get();
        handle->row = row++;
        m_occurrences[node.get()].append(handle.get());
        // path holds the nodes from this root down to the current handle, for the cycle check in
        // appendChildren.
        QSet<const SidebarNode *> path { node.get() };
        appendChildren(*handle, path);
        m_root->children.push_back(std::move(handle));
    }
    endResetModel();
    emit rebuilt();
}

void SidebarItemModel::appendChildren(Handle &handle, QSet<const SidebarNode *> &path)
{
    int row = 0;
    for (const SidebarNodePtr &child : handle.node->children()) {
        // A node that hangs under itself, directly or further down, would
        // make the outline endless; its repeat is left out.
        if (!child || path.contains(child.get()))
            continue;
        auto childHandle = std::make_unique<Handle>();
        childHandle->node = child;
        childHandle->parent = &handle;
        // The row counter moves only for children that are kept, so rows stay contiguous after a
        // skipped repeat.
        childHandle->row = row++;
        m_occurrences[child.get()].append(childHandle.get());
        path.insert(child.get());
        appendChildren(*childHandle, path);
        // Removed on the way back up, because the same node may still appear in a sibling branch,
        // only not inside its own subtree: folder A holding B holding A shows A, then B, and stops
        // there.
        path.remove(child.get());
        handle.children.push_back(std::move(childHandle));
    }
}

QModelIndex SidebarItemModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Handle *parentHandle
        = parent.isValid() ? static_cast<const Handle *>(parent.internalPointer()) : m_root.get();
    if (row >= int(parentHandle->children.size()))
        return {};
    // The child handle becomes the index's internal pointer, and every other lookup reads it back
    // from there.
    return createIndex(row, 0, parentHandle->children.at(row).get());
}

QModelIndex SidebarItemModel::indexOf(const Handle *handle) const
{
    if (!handle || handle == m_root.get())
        return {};
    // The root handle has no index; it stands for the invalid top-level parent.
    return createIndex(handle->row, 0, const_cast<Handle *>(handle));
}

QModelIndex SidebarItemModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOf(static_cast<const Handle *>(child.internalPointer())->parent);
}

int SidebarItemModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Handle *handle
        = parent.isValid() ? static_cast<const Handle *>(parent.internalPointer()) : m_root.get();
    return int(handle->children.size());
}

int SidebarItemModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool SidebarItemModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_root->children.empty();
    // For a real row this returns true only when the node is not a leaf and at least one child
    // handle was built.
    const SidebarNodePtr node = nodeAt(parent);
    // Every type but a leaf can open, even while it has no children yet.
    return node && node->nodeType() != SidebarNode::Leaf && rowCount(parent) > 0;
}

SidebarNodePtr SidebarItemModel::nodeAt(const QModelIndex &index) const
{
    // Indexes from another model carry pointers that are not Handles, so they are refused.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<const Handle *>(index.internalPointer())->node;
}

QVariant SidebarItemModel::data(const QModelIndex &index, int role) const
{
    const SidebarNodePtr node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->caption();
    case Qt::ToolTipRole:
        return node->nodeType() == SidebarNode::Section
            ? QVariant()
            : QVariant(PlainText::toolTip(node->caption()));
    case NodeKeyRole:
        return node->nodeKey();
    case NodeTypeRole:
        return node->nodeType();
    case BadgeCountRole:
        return node->badgeValue();
    case HasBadgeRole:
        return node->hasBadge();
    case IconRole:
        return QVariant::fromValue(node->icon());
    case ParentKeyRole:
        return node->parentKey();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarItemModel::flags(const QModelIndex &index) const
{
    const SidebarNodePtr node = nodeAt(index);
    // The empty area below the rows still accepts drops.
    if (!node)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // A header without children only names its section.
    if (node->nodeType() != SidebarNode::Section)
        flags |= Qt::ItemIsSelectable;
    if (node->editable() || (m_editableOverride.isValid() && index == m_editableOverride))
        flags |= Qt::ItemIsEditable;
    if (node->isDraggable())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QModelIndex SidebarItemModel::indexFor(const SidebarNodePtr &node,
                                       const SidebarNodePtr &parentNode) const
{
    if (!node)
        return {};
    // Top-level handles hang under the root, whose node is null, so a null parentNode matches
    // them.
    for (const Handle *handle : m_occurrences.value(node.get())) {
        const SidebarNodePtr handleParent = handle->parent ? handle->parent->node : nullptr;
        if (handleParent == parentNode)
            return indexOf(handle);
    }
    return {};
}

QList<QModelIndex> SidebarItemModel::indexesForKey(const QString &key) const
{
    QList<QModelIndex> indexes;
    const SidebarNodePtr node = m_sidebar.nodeForKey(key);
    if (!node)
        return indexes;
    for (const Handle *handle : m_occurrences.value(node.get()))
        indexes.append(indexOf(handle));
    return indexes;
}

void SidebarItemModel::nodeChanged(const QString &key)
{
    for (const QModelIndex &index : indexesForKey(key))
        emit dataChanged(index, index);
}

} // namespace tavik
