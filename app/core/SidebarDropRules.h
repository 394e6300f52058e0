#pragma once

#include "sync/SidebarNode.h"

#include <QString>

namespace tavik {

// Whether a drag may drop on a sidebar row, and where it lands. Pure: the
// view asks with what the drag carries and where the pointer is.
class SidebarDropRules
{
public:
    SidebarDropRules() = delete;

    enum class Payload {
        // An article dragged from the list.
        Article,
        // A sidebar row (a feed of FEEDS).
        SidebarNode,
    };
    enum Operation : int { None = 0, Copy = 1, Delete = 32 };

    struct Decision
    {
        int operation = None;
        // The row the drop lands on (the proposed one, or the child below
        // the gap for an article); null for no retarget.
        SidebarNodePtr target;
        bool operator==(const Decision &) const = default;
    };

    // The captions as the sidebar shows them (translated).
    struct Captions
    {
        QString yourStuff;
        QString starredItems;
        QString likedItems;
        QString sharedItems;
    };

    // `proposed` is the row under the pointer (null: outside every row) and
    // `childIndex` the gap among its children (-1: on the row itself).
    static Decision validateDrop(Payload payload, const SidebarNodePtr &proposed,
                                 qsizetype childIndex, const SidebarNodePtr &firstDragged,
                                 const Captions &captions);
};

} // namespace tavik
