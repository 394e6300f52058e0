#pragma once

#include "sync/SidebarNode.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

namespace tavik {

class UserDefaults;

// The sidebar's node store: every SidebarNode by key, the ordered top-level
// rows, which nodes are expanded, and the selection. It numbers the visible
// rows the way the outline shows them, one row per occurrence of a node
// under a parent, so that a saved row index ("openedIndex") and selection by
// key mean the same thing here and in the window's view, which adapts this
// store and listens to its signals.
//
// Main thread only. Workers reach it through setBadge(), unsetBadge() and
// reloadSidebar(), which hop to the main thread and wait, or hand their
// changes over with MainThread::runSync themselves.
class Sidebar : public QObject
{
    Q_OBJECT

public:
    static const QString ExpandedDefaultsKey; // "sidebarexpanded"
    // Badges outside 1 ... MaximumBadge are not shown; the previous one stays.
    static constexpr qint64 MaximumBadge = 32760;

    // One visible row: the node and the parent it hangs under there (null at
    // the top level), with its depth.
    struct Row
    {
        SidebarNodePtr node;
        SidebarNodePtr parent;
        int level = 0;
    };

    // Expansion is kept in `defaults` (the standard defaults when null).
    explicit Sidebar(UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~Sidebar() override;

    // --- Building the tree ------------------------------------------------------
    void setDefaultAction(SidebarAction action, QObject *target);
    const SidebarAction &defaultAction() const { return m_defaultAction; }
    QObject *defaultActionTarget() const { return m_defaultActionTarget; }

    // A known key is removed first; a new type-1 header is appended (or
    // inserted at `index`) at the top level.
    void addSection(const QString &key, const QString &caption);
    void addSection(const QString &key, const QString &caption, qsizetype index);

    // A new key makes a leaf under the parent (at the top level when the
    // parent is unknown); a known key hangs the existing node under that
    // parent too, leaving its caption, icon and parentKey as they were. A
    // parent with children becomes a folder when its key is longer than 4
    // characters (a label), else a section with children. An empty key does
    // nothing.
    void addChild(const QString &parentKey, const QString &key, const QString &caption,
                  const SidebarIcon &icon, const QVariant &data, const SidebarAction &action,
                  QObject *target);
    void addChild(const QString &parentKey, const QString &key, const QString &caption,
                  const SidebarIcon &icon, const SidebarAction &action, QObject *target);
    void addChild(const QString &parentKey, const QString &key, const QString &caption,
                  const SidebarIcon &icon);
    void addChild(const QString &parentKey, const QString &key, const QString &caption,
                  const SidebarIcon &icon, const QVariant &data);
    // A local file's row: caption its file name, data its path.
    void addChild(const QString &parentKey, const QString &key, const QUrl &url,
                  const SidebarAction &action = {}, QObject *target = nullptr);

    // Always a new leaf at `index` among the parent's children (appended at
    // the top level for an unknown parent), filed under the key in place of
    // any node there; the parent's type is left alone.
    void insertChild(const QString &parentKey, const QString &key, qsizetype index,
                     const QString &caption, const SidebarIcon &icon, const QVariant &data,
                     const SidebarAction &action, QObject *target);
    void insertChild(const QString &parentKey, const QString &key, qsizetype index,
                     const QString &caption, const SidebarIcon &icon, const SidebarAction &action,
                     QObject *target);

    void setNodeType(qint32 type, const QString &key);
    // Rewrites the stored parent key; the node does not move.
    void setParent(const QString &parentKey, const QString &key);
    // The caller reloads the row.
    void setImage(const QString &key, const SidebarIcon &icon);
    // Files a known node under a new key (a renamed folder's label id): the
    // old key no longer finds it, children that named it as their parent
    // name the new key, and an open node stays open. Nothing happens when
    // the new key is empty or already taken.
    void moveNode(const QString &oldKey, const QString &newKey);
    // Folds the node of `oldKey` into the node of `newKey` (a folder renamed
    // onto the name of another): its children hang under the kept node,
    // each once, and it leaves every parent and the store. When it was open
    // or selected, the kept node opens or is selected in its place. Nothing
    // happens unless both keys are known and differ.
    void mergeNode(const QString &oldKey, const QString &newKey);

    // Takes a known node out of its stored parent's children (the top level
    // when it has none) and out of the store. When its stored parent is gone
    // nothing changes. Other parents it was hung under keep it.
    void removeItem(const QString &key);
    // Empties the node's own children and takes it out of that one parent;
    // the store keeps it.
    void removeItem(const QString &key, const QString &parentKey);
    void removeChild(const QString &key) { removeItem(key); }
    void removeFolder(const QString &key) { removeItem(key); }
    void removeSection(const QString &key) { removeItem(key); }
    // Kept for callers of the old interface: changes nothing.
    void releaseItem(const QString &) { }
    // Takes the node out from under every parent and the top level, then out
    // of the store: a feed gone from the account leaves its folders too.
    void removeItemFromEveryParent(const QString &key);

    // --- Reading the tree ---------------------------------------------------------
    SidebarNodePtr nodeForKey(const QString &key) const { return m_contents.value(key); }
    const QList<SidebarNodePtr> &roots() const { return m_roots; }
    // Empty for an unknown key.
    QList<SidebarNodePtr> getChildrenForNode(const QString &key) const;
    // Every stored node, in no defined order.
    QList<SidebarNodePtr> getAllChildbarNodes() const { return m_contents.values(); }
    // 0 for an unknown key.
    qint64 getBadge(const QString &key) const;

    // --- Rows, selection and expansion -------------------------------------------------
    QList<Row> visibleRows() const;
    qsizetype numberOfRows() const { return visibleRows().size(); }
    // An empty row for an index out of range.
    Row itemAtRow(qsizetype row) const;
    // The first visible row of the key's node, or -1.
    qsizetype rowForKey(const QString &key) const;

    // The selected node while its row is visible.
    SidebarNodePtr selectedNode() const;
    qsizetype selectedRow() const;
    // Known, not a bare section header, and visible.
    bool canSelectItem(const QString &key) const;
    // Selects the key's first visible row when canSelectItem(); else nothing.
    void selectItem(const QString &key);
    // Replaces the selection with that row; an index out of range selects
    // nothing and leaves the selection as it was.
    void selectRow(qsizetype row);
    void deselectAll();
    void unselectItem() { }

    // Only a node with a visible row that is not a leaf opens; the keys of
    // the open nodes are kept in "sidebarexpanded".
    void expandItem(const QString &key, bool expandChildren = false);
    void expandItem(const SidebarNodePtr &node, bool expandChildren = false);
    void expandAll();
    void collapseItem(const QString &key, bool collapseChildren = false);
    void collapseItem(const SidebarNodePtr &node, bool collapseChildren = false);
    void collapseAll();
    bool isItemExpanded(const QString &key) const { return m_expanded.contains(key); }

    // --- Badges, loading and reloads ----------------------------------------------------
    // Any thread: hop to the main thread and wait. How a pass applies counts.
    void setBadge(const QString &key, qint64 count);
    void unsetBadge(const QString &key);
    // The window's own edits (a read it counts, a stream it marks read).
    void setBadgeFromMain(const QString &key, qint64 count);
    void unsetBadgeFromMain(const QString &key);
    // Any thread: how many of the window's own edits changed a badge. A pass
    // compares it with what it was when the counts were last applied, to
    // see whether the badges may have moved away from those counts.
    quint64 localBadgeEdits() const { return m_localBadgeEdits.load(); }
    // Any thread.
    void setLoading(const QString &key, bool loading);
    void reloadItemWithKey(const QString &key);
    // Any thread: runs the reload action on the main thread and waits. The
    // action (reloadData() unless set) is where the window declines a reload
    // while a resync or an edit is under way.
    void reloadSidebar();
    void setReloadAction(std::function<void()> action) { m_reloadAction = std::move(action); }
    // The selection stays on the node it was on.
    void reloadData();

    qint32 getIsEditing() const { return m_isEditRow; }
    void setIsEditing(qint32 editing) { m_isEditRow = editing; }

signals:
    // Children, the top level or a node type changed: the view rebuilds.
    void structureChanged();
    // One node's caption, icon, badge, loading flag or parent key changed.
    void nodeChanged(const QString &key);
    void reloaded();
    void expansionChanged(const QString &key, bool expanded);
    void selectionChanged();

private:
    SidebarNodePtr makeLeaf(const QString &parentKey, const QString &key, const QString &caption,
                            const SidebarIcon &icon, const QVariant &data,
                            const SidebarAction &action, QObject *target) const;
    void hangUnder(const QString &parentKey, const SidebarNodePtr &node);
    void setExpanded(const SidebarNodePtr &node, bool expanded, bool children);
    void saveExpansion(const QString &key, bool expanded);
    bool hasVisibleRow(const SidebarNodePtr &node) const;
    void appendRows(const SidebarNodePtr &node, const SidebarNodePtr &parent, int level,
                    QSet<const SidebarNode *> &path, QList<Row> &rows) const;
    // Whether the node's badge changed.
    bool placeBadge(const QString &key, qint64 count);
    bool removeBadge(const QString &key);

    UserDefaults &m_defaults;
    QHash<QString, SidebarNodePtr> m_contents; // _contents
    QList<SidebarNodePtr> m_roots; // _roots
    QSet<QString> m_expanded;
    SidebarAction m_defaultAction;
    QPointer<QObject> m_defaultActionTarget;
    std::function<void()> m_reloadAction;
    qint32 m_isEditRow = 0;
    std::atomic<quint64> m_localBadgeEdits { 0 };
    // The selected occurrence: a node under one parent (null: the top level).
    SidebarNodePtr m_selected;
    SidebarNodePtr m_selectedParent;
};

} // namespace tavik
