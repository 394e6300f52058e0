#pragma once

#include "sync/FolderRenameAtService.h"

#include <QString>
#include <optional>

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
    // False when the new name would give the folder the key it has (renaming
    // a folder to its own name sends nothing: the rename would end by
    // deleting the very label it kept).
    static bool folderRenameNeeded(const QString &folderKey, const QString &newName);
    // The folder's key after the rename: the label prefix "user/<id>/label/"
    // of the old key and the new name. The name is everything after the
    // prefix, so an old name holding "/" is replaced whole and a name that
    // also spells part of the prefix ("user", "label", the id) leaves the
    // prefix alone. A key that is no label id stays as it is.
    static QString renamedFolderKey(const QString &folderKey, const QString &newName);

    // What the user is told after a folder rename at the service: why it
    // failed, or that the service may still hold the old label.
    struct RenameNotice
    {
        // Translation keys of the "MainWindow" context; the text takes the
        // folder's name as %1 and the new name as %2.
        const char *title = nullptr;
        const char *text = nullptr;
        bool warning = true;
    };
    // None when there is nothing to tell: a rename done whole, or none asked for.
    static std::optional<RenameNotice> folderRenameNotice(FolderRenameAtService::Outcome outcome);
};

} // namespace tavik
