/*
 * Child-list edits whose out-of-range positions are clamped or fall back rather than fail.
 */
#include "sync/SidebarNode.h"

namespace tavik {

void SidebarNode::insertChild(const SidebarNodePtr &node, qsizetype index)
{
    m_children.insert(qBound(qsizetype(0), index, m_children.size()), node);
}

void SidebarNode::removeChild(const SidebarNodePtr &node)
{
    m_children.removeAll(node);
}

SidebarNodePtr SidebarNode::childAtIndex(qint32 index) const
{
    if (index >= 0 && index < m_children.size())
        return m_children.at(index);
    // Example with 3 children: index 3 answers child 2, while 4 or -1 answers null.
    const qint32 before = index - 1;
    if (before >= 0 && before < m_children.size())
        return m_children.at(before);
    return nullptr;
}

} // namespace tavik
