#pragma once

#include "sync/SidebarIcon.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace tavik {

class SidebarNode;
using SidebarNodePtr = std::shared_ptr<SidebarNode>;

// What selecting a row runs, with the row's node as its argument. The
// receiver is bound into the callable; `actionTarget` is only kept for
// whoever asks for it.
using SidebarAction = std::function<void(const SidebarNodePtr &node)>;

// One row of the sidebar: a section header, a stream (a special stream, a
// feed or a tag) or a folder. A plain holder of data and of its child list;
// the Sidebar creates, files and re-hangs nodes. One node may hang under
// several parents at once (a feed under FEEDS and under each of its
// folders); `parentKey` names the parent it was created under.
//
// Used on the main thread only, like the Sidebar that owns it.
class SidebarNode
{
public:
    enum Type : qint32 {
        Untyped = 0,
        Section = 1,
        SectionWithChildren = 2,
        Leaf = 3,
        Folder = 4,
    };

    // --- Children -------------------------------------------------------------
    const QList<SidebarNodePtr> &children() const { return m_children; }
    void setChildren(const QList<SidebarNodePtr> &children) { m_children = children; }
    void addChild(const SidebarNodePtr &node) { m_children.append(node); }
    void insertChild(const SidebarNodePtr &node, qsizetype index);
    // Every occurrence of `node`.
    void removeChild(const SidebarNodePtr &node);
    void removeAllChildren() { m_children.clear(); }
    // Position of the first occurrence, or -1.
    qsizetype indexOfChild(const SidebarNodePtr &node) const { return m_children.indexOf(node); }
    qsizetype numberOfChildren() const { return m_children.size(); }
    // The child at `index`; an index past the end answers the child before
    // it, and when that is out of range too, nothing.
    SidebarNodePtr childAtIndex(qint32 index) const;

    // --- Badge ----------------------------------------------------------------
    // No bound here: the Sidebar keeps only the counts it shows.
    void setBadgeValue(qint64 value)
    {
        m_badgeValue = value;
        m_hasBadge = true;
    }
    void unsetBadgeValue()
    {
        m_badgeValue = 0;
        m_hasBadge = false;
    }
    qint64 badgeValue() const { return m_badgeValue; }
    bool hasBadge() const { return m_hasBadge; }

    // --- Action ---------------------------------------------------------------
    void setAction(SidebarAction action, QObject *target)
    {
        m_action = std::move(action);
        m_actionTarget = target;
    }
    bool hasAction() const { return bool(m_action); }
    const SidebarAction &action() const { return m_action; }
    QObject *actionTarget() const { return m_actionTarget; }

    // A feed row of the FEEDS section: the only rows that may be dragged.
    bool isDraggable() const { return m_nodeType == Leaf && m_parentKey == QLatin1String("2"); }

    // --- Fields ---------------------------------------------------------------
    QString parentKey() const { return m_parentKey; }
    void setParentKey(const QString &key) { m_parentKey = key; }
    QString nodeKey() const { return m_nodeKey; }
    void setNodeKey(const QString &key) { m_nodeKey = key; }
    qint32 nodeType() const { return m_nodeType; }
    void setNodeType(qint32 type) { m_nodeType = type; }
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    SidebarIcon icon() const { return m_icon; }
    void setIcon(const SidebarIcon &icon) { m_icon = icon; }
    QVariant data() const { return m_data; }
    void setData(const QVariant &data) { m_data = data; }
    bool editable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading) { m_isLoading = loading; }

private:
    QList<SidebarNodePtr> m_children;
    QString m_parentKey;
    QString m_nodeKey;
    QString m_caption;
    SidebarIcon m_icon;
    qint32 m_nodeType = Untyped;
    QVariant m_data;
    qint64 m_badgeValue = 0;
    bool m_hasBadge = false;
    bool m_editable = false;
    bool m_isLoading = false;
    QPointer<QObject> m_actionTarget;
    SidebarAction m_action;
};

} // namespace tavik
