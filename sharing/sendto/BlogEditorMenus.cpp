/*
 * Decides which blog-editor menu item shows from a list of editor names. installedEditors returns
 * an empty list, so decide fed from it hides both items.
 */
#include "sharing/sendto/BlogEditorMenus.h"

#include <algorithm>

namespace tavik {

BlogEditorMenus::Decision BlogEditorMenus::decide(const QStringList &editorNames)
{
    Decision decision;
    if (editorNames.size() == 1) {
        decision.showSingleItem = true;
        decision.singleItemName = editorNames.first();
    } else if (editorNames.size() > 1) {
        decision.showSubmenuItem = true;
        decision.submenuNames = editorNames;
        // Only the copy is sorted; a case-insensitive tie keeps no guaranteed order.
        std::sort(decision.submenuNames.begin(), decision.submenuNames.end(),
                  [](const QString &a, const QString &b) {
                      return a.compare(b, Qt::CaseInsensitive) < 0;
                  });
    }
    return decision;
}

QStringList BlogEditorMenus::installedEditors()
{
    // No editor discovery exists here, so the list is empty.
    return {};
}

} // namespace tavik
