/*
 * Decides what a drag over the sidebar may do and which row receives it, from the payload kind,
 * the row under the pointer and the gap among its children. Articles and sidebar rows follow
 * separate rules, and each decision is an operation plus a landing row.
 */
#include "app/core/SidebarDropRules.h"

namespace tavik {

SidebarDropRules::Decision SidebarDropRules::validateDrop(Payload payload,
                                                          const SidebarNodePtr &proposed,
                                                          qsizetype childIndex,
                                                          const SidebarNodePtr &firstDragged,
                                                          const Captions &captions)
{
    if (payload == Payload::Article) {
        // Articles land only on the three state streams of YOUR STUFF, and a
        // drop between two rows lands on the row below the gap.
        if (!proposed || proposed->caption() != captions.yourStuff || childIndex < 0
            || childIndex >= proposed->numberOfChildren())
            return {};
        // The gap index names the child below it, so index 0 lands on the first child.
        const SidebarNodePtr child = proposed->children().at(childIndex);
        const QString caption = child ? child->caption() : QString();
        if (caption != captions.starredItems && caption != captions.likedItems
            && caption != captions.sharedItems)
            return {};
        return { Copy, child };
    }
    // The pointer is outside every row, so the drag becomes a delete with no landing row.
    if (!proposed)
        return { Delete, nullptr };
    // Dropping a row back on the parent that already holds it does nothing.
    if (firstDragged) {
        for (const SidebarNodePtr &child : proposed->children()) {
            if (child && child->nodeKey() == firstDragged->nodeKey())
                return { None, proposed };
        }
    }
    // Rows whose parent key is "4" accept the drop, as do folders.
    if (proposed->parentKey() == QLatin1String("4"))
        return { Copy, proposed };
    if (proposed->nodeType() == SidebarNode::Folder)
        return { Copy, proposed };
    return { None, proposed };
}

} // namespace tavik
