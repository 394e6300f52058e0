/*
 * Holds the sidebar's tree in several parts: a key-to-node map with every node, a list of roots,
 * the set of expanded keys, and the selected node together with the parent it was selected under.
 * Adding, moving, merging and removing edit the map and the parents' child lists, then emit
 * structureChanged. Visible rows are rebuilt on every query by a depth-first walk from the roots
 * through expanded nodes, so row numbers, selection and expansion all come from that walk.
 * Expansion is mirrored into user defaults, and badge, loading and reload calls made off the main
 * thread go through MainThread::runSync.
 */
#include "sync/Sidebar.h"

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

namespace tavik {

const QString Sidebar::ExpandedDefaultsKey = QStringLiteral("sidebarexpanded");

namespace {

// A parent key of at most 4 characters is a section ("1" ... "4"), a longer
// one a label.
qint32 parentTypeForKey(const QString &parentKey)
{
    // Worked example: key "3" (1 character) gives SectionWithChildren, and key "abcde" (5
    // characters) gives Folder.
    return parentKey.size() > 4 ? SidebarNode::Folder : SidebarNode::SectionWithChildren;
}

// Only a key's presence in the saved dictionary counts as expanded; saveExpansion checks contains,
// not this value.
const QString ExpandedValue = QStringLiteral("1");

} // namespace

// m_defaults is a reference, so the defaults object passed in must outlive the sidebar.
Sidebar::Sidebar(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults != nullptr ? *defaults : UserDefaults::standardUserDefaults())
{ }

Sidebar::~Sidebar() = default;

void Sidebar::setDefaultAction(SidebarAction action, QObject *target)
{
    m_defaultAction = std::move(action);
    m_defaultActionTarget = target;
}

void Sidebar::addSection(const QString &key, const QString &caption)
{
    addSection(key, caption, m_roots.size());
}

void Sidebar::addSection(const QString &key, const QString &caption, qsizetype index)
{
    if (m_contents.contains(key))
        removeItem(key);
    auto node = std::make_shared<SidebarNode>();
    node->setNodeKey(key);
    node->setCaption(caption);
    node->setNodeType(SidebarNode::Section);
    // The index is clamped to [0, size]: with 2 roots, index 5 inserts at 2 and index -1 at 0.
    m_roots.insert(qBound(qsizetype(0), index, m_roots.size()), node);
    m_contents.insert(key, node);
    emit structureChanged();
}

SidebarNodePtr Sidebar::makeLeaf(const QString &parentKey, const QString &key,
                                 const QString &caption, const SidebarIcon &icon,
                                 const QVariant &data, const SidebarAction &action,
                                 QObject *target) const
{
    auto node = std::make_shared<SidebarNode>();
    node->setAction(action, target);
    node->setCaption(caption);
    node->setParentKey(parentKey);
    node->setNodeType(SidebarNode::Leaf);
    node->setIcon(icon);
    node->setNodeKey(key);
    node->setData(data);
    return node;
}

void Sidebar::hangUnder(const QString &parentKey, const SidebarNodePtr &node)
{
    // A known parent becomes a Folder or a SectionWithChildren by its key's length; an unknown
    // parent key makes the node a root instead.
    if (const SidebarNodePtr parent = m_contents.value(parentKey)) {
        parent->addChild(node);
        parent->setNodeType(parentTypeForKey(parentKey));
    } else {
        m_roots.append(node);
    }
}

void Sidebar::addChild(const QString &parentKey, const QString &key, const QString &caption,
                       const SidebarIcon &icon, const QVariant &data, const SidebarAction &action,
                       QObject *target)
{
    if (key.isEmpty())
        return;
    // An existing node is reused as it is, so its caption, icon, data and action are not updated.
    // Hanging it under a second parent puts the same object in both lists, while its recorded
    // parent key stays the first one.
    SidebarNodePtr node = m_contents.value(key);
    if (!node) {
        node = makeLeaf(parentKey, key, caption, icon, data, action, target);
        node->setEditable(parentKey == QLatin1String("2") || parentKey == QLatin1String("3"));
        m_contents.insert(key, node);
    }
    // Callers hang a node under one parent once; a second add under the
    // same parent would show it twice, as it always has.
    hangUnder(parentKey, node);
    emit structureChanged();
}

void Sidebar::addChild(const QString &parentKey, const QString &key, const QString &caption,
                       const SidebarIcon &icon, const SidebarAction &action, QObject *target)
{
    addChild(parentKey, key, caption, icon, QVariant(), action, target);
}

void Sidebar::addChild(const QString &parentKey, const QString &key, const QString &caption,
                       const SidebarIcon &icon)
{
    addChild(parentKey, key, caption, icon, QVariant(), SidebarAction(), nullptr);
}

void Sidebar::addChild(const QString &parentKey, const QString &key, const QString &caption,
                       const SidebarIcon &icon, const QVariant &data)
{
    addChild(parentKey, key, caption, icon, data, SidebarAction(), nullptr);
}

void Sidebar::addChild(const QString &parentKey, const QString &key, const QUrl &url,
                       const SidebarAction &action, QObject *target)
{
    const QString path = url.toLocalFile();
    addChild(parentKey, key, QFileInfo(path).fileName(), SidebarIcon(), path, action, target);
}

void Sidebar::insertChild(const QString &parentKey, const QString &key, qsizetype index,
                          const QString &caption, const SidebarIcon &icon, const QVariant &data,
                          const SidebarAction &action, QObject *target)
{
    if (key.isEmpty())
        return;
    // Unlike addChild, this always builds a new node and leaves the parent's node type as it is. A
    // node already mapped under the key stays where it hangs but is no longer reachable by key.
    const SidebarNodePtr node = makeLeaf(parentKey, key, caption, icon, data, action, target);
    if (const SidebarNodePtr parent = m_contents.value(parentKey))
        parent->insertChild(node, index);
    else
        m_roots.append(node);
    m_contents.insert(key, node);
    emit structureChanged();
}

void Sidebar::insertChild(const QString &parentKey, const QString &key, qsizetype index,
                          const QString &caption, const SidebarIcon &icon,
                          const SidebarAction &action, QObject *target)
{
    insertChild(parentKey, key, index, caption, icon, QVariant(), action, target);
}

void Sidebar::setNodeType(qint32 type, const QString &key)
{
    if (const SidebarNodePtr node = m_contents.value(key)) {
        node->setNodeType(type);
        // Turning a node into a leaf drops its in-memory expansion only; the entry saved in
        // defaults stays.
        if (type == SidebarNode::Leaf)
            m_expanded.remove(key);
        emit structureChanged();
    }
}

void Sidebar::setParent(const QString &parentKey, const QString &key)
{
    if (parentKey.isEmpty() || key.isEmpty())
        return;
    // Only the recorded parent key changes; no child list is edited, so the node shows where it
    // did before.
    if (const SidebarNodePtr node = m_contents.value(key)) {
        node->setParentKey(parentKey);
        emit nodeChanged(key);
    }
}

void Sidebar::setImage(const QString &key, const SidebarIcon &icon)
{
    // No signal is emitted, so the new icon shows at the next reload of that row.
    if (const SidebarNodePtr node = m_contents.value(key))
        node->setIcon(icon);
}

void Sidebar::moveNode(const QString &oldKey, const QString &newKey)
{
    const SidebarNodePtr node = m_contents.value(oldKey);
    // A rename onto a key already in use is refused, so no node is ever overwritten in the map.
    if (!node || newKey.isEmpty() || m_contents.contains(newKey))
        return;
    m_contents.remove(oldKey);
    node->setNodeKey(newKey);
    m_contents.insert(newKey, node);
    // Only children whose recorded parent is the old key are repointed. A child shared with
    // another parent keeps that parent's key.
    for (const SidebarNodePtr &child : node->children()) {
        if (child->parentKey() == oldKey)
            child->setParentKey(newKey);
    }
    // Expansion follows the key in memory and in defaults: the old entry is removed and the new
    // one saved.
    if (m_expanded.remove(oldKey)) {
        saveExpansion(oldKey, false);
        m_expanded.insert(newKey);
        saveExpansion(newKey, true);
    }
    emit structureChanged();
}

void Sidebar::mergeNode(const QString &oldKey, const QString &newKey)
{
    const SidebarNodePtr merged = m_contents.value(oldKey);
    const SidebarNodePtr kept = m_contents.value(newKey);
    if (!merged || !kept || merged == kept)
        return;
    // Each child of the merged node joins the kept node unless it already hangs there or is the
    // kept node itself; that check keeps the kept node from becoming its own child.
    for (const SidebarNodePtr &child : merged->children()) {
        // A feed in both folders keeps one row under the kept one.
        if (kept->indexOfChild(child) < 0 && child != kept)
            kept->addChild(child);
        if (child->parentKey() == oldKey)
            child->setParentKey(newKey);
    }
    // The kept node turns into a folder or section only when it ends up with children.
    if (!kept->children().isEmpty())
        kept->setNodeType(parentTypeForKey(newKey));
    // Selection and expansion are read before the merged node is detached, because afterwards it
    // is reachable from nothing.
    const bool wasSelected = m_selected == merged;
    const bool wasExpanded = m_expanded.remove(oldKey);
    if (wasExpanded)
        saveExpansion(oldKey, false);
    m_roots.removeAll(merged);
    for (const SidebarNodePtr &other : std::as_const(m_contents))
        other->removeChild(merged);
    m_contents.remove(oldKey);
    if (wasSelected) {
        m_selected.reset();
        m_selectedParent.reset();
    }
    // Listeners see the new tree before the re-expansion, which needs the kept node to have a
    // visible row, and before the reselection.
    emit structureChanged();
    if (wasExpanded)
        expandItem(kept);
    if (wasSelected) {
        // When the kept node is a section or is not showing, the selection stays empty and
        // selectionChanged reports that.
        if (canSelectItem(newKey))
            selectItem(newKey);
        else
            emit selectionChanged();
    }
}

void Sidebar::removeItem(const QString &key)
{
    const SidebarNodePtr node = m_contents.value(key);
    if (!node)
        return;
    // Root nodes leave the root list. Any other node is detached only from its recorded parent,
    // and when that parent is gone the method returns with the node still in the map.
    if (node->parentKey().isEmpty()) {
        m_roots.removeAll(node);
    } else {
        const SidebarNodePtr parent = m_contents.value(node->parentKey());
        if (!parent)
            return;
        parent->removeChild(node);
    }
    m_contents.remove(key);
    emit structureChanged();
}

void Sidebar::removeItem(const QString &key, const QString &parentKey)
{
    const SidebarNodePtr node = m_contents.value(key);
    const SidebarNodePtr parent = m_contents.value(parentKey);
    if (!node || !parent)
        return;
    // The node stays in the map and under any other parent. Its children are cleared everywhere it
    // hangs, since one node object is shared.
    node->removeAllChildren();
    parent->removeChild(node);
    emit structureChanged();
}

void Sidebar::removeItemFromEveryParent(const QString &key)
{
    const SidebarNodePtr node = m_contents.value(key);
    if (!node)
        return;
    m_roots.removeAll(node);
    // Every mapped node is scanned, so the cost grows with the whole tree, not with the node's
    // parents.
    for (const SidebarNodePtr &other : std::as_const(m_contents))
        other->removeChild(node);
    m_contents.remove(key);
    emit structureChanged();
}

QList<SidebarNodePtr> Sidebar::getChildrenForNode(const QString &key) const
{
    const SidebarNodePtr node = m_contents.value(key);
    return node ? node->children() : QList<SidebarNodePtr>();
}

qint64 Sidebar::getBadge(const QString &key) const
{
    const SidebarNodePtr node = m_contents.value(key);
    return node ? node->badgeValue() : 0;
}

// --- Rows ------------------------------------------------------------------------

void Sidebar::appendRows(const SidebarNodePtr &node, const SidebarNodePtr &parent, int level,
                         QSet<const SidebarNode *> &path, QList<Row> &rows) const
{
    // Each row records the parent it was reached through and its depth, so a node shared by two
    // expanded parents yields two rows.
    rows.append({ node, parent, level });
    // A node hung under its own descendant would otherwise open for ever.
    if (node->nodeType() == SidebarNode::Leaf || !m_expanded.contains(node->nodeKey())
        || path.contains(node.get()))
        return;
    // path holds only the ancestors on the current walk and is emptied on return. Worked example:
    // A expanded, holding B expanded, holding A again, gives rows A, B, A with the second A
    // unopened.
    path.insert(node.get());
    for (const SidebarNodePtr &child : node->children())
        appendRows(child, node, level + 1, path, rows);
    path.remove(node.get());
}

QList<Sidebar::Row> Sidebar::visibleRows() const
{
    QList<Row> rows;
    // The reserve is an estimate: shared nodes can yield more rows than map entries, and collapsed
    // ones fewer.
    rows.reserve(m_contents.size());
    QSet<const SidebarNode *> path;
    for (const SidebarNodePtr &root : m_roots)
        appendRows(root, nullptr, 0, path, rows);
    return rows;
}

Sidebar::Row Sidebar::itemAtRow(qsizetype row) const
{
    // The whole row list is rebuilt on each call; a row out of range returns an empty Row.
    const QList<Row> rows = visibleRows();
    return row >= 0 && row < rows.size() ? rows.at(row) : Row();
}

qsizetype Sidebar::rowForKey(const QString &key) const
{
    const SidebarNodePtr node = m_contents.value(key);
    if (!node)
        return -1;
    const QList<Row> rows = visibleRows();
    // The first visible occurrence wins; the result is -1 for an unknown key or a node under a
    // collapsed ancestor.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.at(row).node == node)
            return row;
    }
    return -1;
}

bool Sidebar::hasVisibleRow(const SidebarNodePtr &node) const
{
    // The map must still hold this very object under its key, so a detached node that shares a key
    // with a newer one does not count.
    return node && rowForKey(node->nodeKey()) >= 0 && m_contents.value(node->nodeKey()) == node;
}

// --- Selection ---------------------------------------------------------------------

qsizetype Sidebar::selectedRow() const
{
    // Both node and parent must match, so a shared node is selected at one row only. The result is
    // -1 while that row is hidden, although m_selected is kept.
    if (!m_selected)
        return -1;
    const QList<Row> rows = visibleRows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows.at(row).node == m_selected && rows.at(row).parent == m_selectedParent)
            return row;
    }
    return -1;
}

SidebarNodePtr Sidebar::selectedNode() const
{
    // The result is null while the selection sits under a collapsed parent, and it returns once
    // that parent is reopened.
    return selectedRow() >= 0 ? m_selected : nullptr;
}

bool Sidebar::canSelectItem(const QString &key) const
{
    const SidebarNodePtr node = m_contents.value(key);
    // Sections are never selectable, and neither is a node that has no visible row.
    return node && node->nodeType() != SidebarNode::Section && rowForKey(key) >= 0;
}

void Sidebar::selectItem(const QString &key)
{
    if (canSelectItem(key))
        selectRow(rowForKey(key));
}

void Sidebar::selectRow(qsizetype row)
{
    const Row target = itemAtRow(row);
    if (!target.node)
        return;
    m_selected = target.node;
    m_selectedParent = target.parent;
    emit selectionChanged();
}

void Sidebar::deselectAll()
{
    // Clearing an empty selection emits nothing.
    if (!m_selected)
        return;
    m_selected.reset();
    m_selectedParent.reset();
    emit selectionChanged();
}

// --- Expansion ---------------------------------------------------------------------

void Sidebar::saveExpansion(const QString &key, bool expanded)
{
    // The early return skips the write and the synchronize when defaults already match.
    QVariantMap saved = m_defaults.dictionaryForKey(ExpandedDefaultsKey);
    if (expanded == saved.contains(key))
        return;
    if (expanded)
        saved.insert(key, ExpandedValue);
    else
        saved.remove(key);
    m_defaults.setDictionary(ExpandedDefaultsKey, saved);
    m_defaults.synchronize();
}

void Sidebar::setExpanded(const SidebarNodePtr &node, bool expanded, bool children)
{
    const QString key = node->nodeKey();
    // Leaves never open, and expansionChanged fires only on a real change.
    if (expanded && node->nodeType() != SidebarNode::Leaf && !m_expanded.contains(key)) {
        m_expanded.insert(key);
        saveExpansion(key, true);
        emit expansionChanged(key, true);
    } else if (!expanded && m_expanded.remove(key)) {
        saveExpansion(key, false);
        emit expansionChanged(key, false);
    }
    if (!children)
        return;
    // This recursion goes one level only: expanding A with children opens A and its direct
    // children, not its grandchildren.
    for (const SidebarNodePtr &child : node->children()) {
        if (child != node)
            setExpanded(child, expanded, false);
    }
}

void Sidebar::expandItem(const QString &key, bool expandChildren)
{
    expandItem(m_contents.value(key), expandChildren);
}

void Sidebar::expandItem(const SidebarNodePtr &node, bool expandChildren)
{
    // Like the outline, only a row that is showing can open: a child opens
    // once its parent has.
    if (!node || node->nodeType() == SidebarNode::Leaf || !hasVisibleRow(node))
        return;
    // expandChildren is checked only for this node; its children open only if they are not leaves.
    setExpanded(node, true, expandChildren);
}

// numberOfRows() is re-read on each pass, so rows revealed by an expansion are visited too. Worked
// example: expanding root S1 at row 0 places its children at rows 1 and on, ahead of S2.
void Sidebar::expandAll()
{
    // Parents first, so that each level has its rows when it opens.
    for (qsizetype row = 0; row < numberOfRows(); ++row)
        expandItem(itemAtRow(row).node);
}

void Sidebar::collapseItem(const QString &key, bool collapseChildren)
{
    collapseItem(m_contents.value(key), collapseChildren);
}

void Sidebar::collapseItem(const SidebarNodePtr &node, bool collapseChildren)
{
    if (node)
        setExpanded(node, false, collapseChildren);
}

void Sidebar::collapseAll()
{
    // Each root and its direct children are collapsed; deeper nodes keep their expanded state.
    for (const SidebarNodePtr &root : std::as_const(m_roots))
        setExpanded(root, false, true);
}

// --- Badges and reloads --------------------------------------------------------------

void Sidebar::setBadge(const QString &key, qint64 count)
{
    // An empty key is ignored here, while unsetBadge has no such check.
    if (key.isEmpty())
        return;
    // The caller waits until the badge is placed; only the FromMain variants count local edits.
    MainThread::runSync([this, key, count] { placeBadge(key, count); });
}

void Sidebar::unsetBadge(const QString &key)
{
    MainThread::runSync([this, key] { removeBadge(key); });
}

void Sidebar::setBadgeFromMain(const QString &key, qint64 count)
{
    // m_localBadgeEdits grows only when the badge value really changed.
    if (placeBadge(key, count))
        ++m_localBadgeEdits;
}

void Sidebar::unsetBadgeFromMain(const QString &key)
{
    if (removeBadge(key))
        ++m_localBadgeEdits;
}

bool Sidebar::placeBadge(const QString &key, qint64 count)
{
    // A count below 1 or above MaximumBadge is refused and leaves any existing badge in place;
    // unsetBadge clears it.
    if (count < 1 || count > MaximumBadge)
        return false;
    const SidebarNodePtr node = m_contents.value(key);
    if (!node)
        return false;
    // changed is computed before the write, while nodeChanged is emitted even when the value is
    // the same.
    const bool changed = !node->hasBadge() || node->badgeValue() != count;
    node->setBadgeValue(count);
    emit nodeChanged(key);
    return changed;
}

bool Sidebar::removeBadge(const QString &key)
{
    const SidebarNodePtr node = m_contents.value(key);
    if (!node)
        return false;
    const bool changed = node->hasBadge();
    node->unsetBadgeValue();
    emit nodeChanged(key);
    return changed;
}

void Sidebar::setLoading(const QString &key, bool loading)
{
    // The stream loaders call this from their own threads.
    MainThread::runSync([this, key, loading] {
        if (const SidebarNodePtr node = m_contents.value(key))
            node->setIsLoading(loading);
    });
    // The reload is run after the loading flag is set, through its own runSync.
    reloadSidebar();
}

void Sidebar::reloadItemWithKey(const QString &key)
{
    if (m_contents.contains(key))
        emit nodeChanged(key);
}

void Sidebar::reloadSidebar()
{
    MainThread::runSync([this] {
        // A reload action that has been set replaces the default reloaded signal.
        if (m_reloadAction)
            m_reloadAction();
        else
            reloadData();
    });
}

void Sidebar::reloadData()
{
    emit reloaded();
}

} // namespace tavik
