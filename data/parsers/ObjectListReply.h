#pragma once

#include "data/parsers/XmlDocument.h"

#include <QList>

namespace tavik {

// The items of the service's list replies, "<object><list><object>...": every
// child element of every list of the document element "object", in order.
inline QList<XmlElement> objectListItems(const XmlDocument &document)
{
    QList<XmlElement> items;
    const XmlElement root = document.documentElement();
    if (!root.hasName("object"))
        return items;
    for (const XmlElement &list : root.children("list"))
        items.append(list.children());
    return items;
}

} // namespace tavik
