#pragma once

#include <QStringList>

namespace tavik {

// How the two blog-editor menu items show, by the editors that were found:
// none hides both, one shows the single item titled with its name, more
// show the submenu of names in case-insensitive order.
class BlogEditorMenus
{
public:
    BlogEditorMenus() = delete;

    struct Decision
    {
        bool showSubmenuItem = false; // blogWithMenu / blogWithMenuContext
        bool showSingleItem = false; // blogWithOneMenu / blogWithOneMenuContext
        // The one editor's name, for the item "Blog With %1" (translated
        // where it is shown).
        QString singleItemName;
        QStringList submenuNames;
    };

    static Decision decide(const QStringList &editorNames);

    // The editors this system can hand a post to. There is no lookup of
    // applications by bundle identifier and no Apple events here, so none.
    static QStringList installedEditors();
};

} // namespace tavik
