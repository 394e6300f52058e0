#pragma once

#include <QString>

namespace tavik {

// What the end of an inline edit of a folder row asks for.
class SidebarEditRules
{
public:
    SidebarEditRules() = delete;

    // The rename commands edit feed rows ("2") and folder rows ("3"), also
    // one the node itself does not let the user edit (a feed first added
    // under a folder).
    static bool renameCommandEdits(const QString &parentKey);
    // False when the label part of the key already is the new name (renaming
    // a folder to its own name sends nothing).
    static bool folderRenameNeeded(const QString &folderKey, const QString &newName);
    // The folder's key after the rename: the old caption replaced by the new
    // name near the key's end, from two characters before its last "/" over
    // the caption's length plus 3 (so a caption that also occurs earlier in
    // the key, as "user" in "user/-/label/user", is left alone there).
    static QString renamedFolderKey(const QString &folderKey, const QString &oldCaption,
                                    const QString &newName);
};

} // namespace tavik
