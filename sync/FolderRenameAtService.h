#pragma once

#include <QString>

namespace tavik {

class GoogleConnector;
class SubscriptionListApply;

// The service's part of renaming a folder in the window: the feeds the
// service files under the folder move to the new label, then the old label
// goes. The feeds are taken from the service's subscription list, asked for
// now: the window's own lists and rows may lag behind the service (a row not
// filled yet, a folder emptied or a feed filed elsewhere since), and moving
// them would leave feeds without a folder, or file feeds back into a folder
// the service took them out of. Without that list the rename fails, and
// nothing has changed at the service.
class FolderRenameAtService
{
public:
    // How a rename ended: the window shows the name the service files the
    // feeds under, and tells the user why a rename failed.
    enum class Outcome {
        Renamed,
        // The feeds are under the new name, but the old label's deletion was
        // refused or not answered: the service may still hold the old label.
        OldLabelKept,
        // The service's list did not come (no connection, timed out).
        Unreachable,
        // The service answered with something other than a whole list.
        ListUnreadable,
        // The service files no feed under the folder, nor under the new name.
        NothingFiled,
        // The service answered the move and refused it.
        MoveRefused,
        // The move's answer never came, and the service's list could not
        // show that the feeds moved.
        MoveUnanswered,
        // No new name, or the key is no user label.
        NotAFolder,
    };

    // A rename whose move went through and whose reply was lost (or came
    // as something other than "OK") finds the feeds under the new label and
    // none under the old one: only the old label goes then, whether the
    // reply was lost now or at an earlier try.
    static Outcome renameFolder(GoogleConnector &connector, const SubscriptionListApply &lists,
                                const QString &folderKey, const QString &newName);
    // True once the old label is gone.
    static bool rename(GoogleConnector &connector, const SubscriptionListApply &lists,
                       const QString &folderKey, const QString &newName);
    // The service files the folder's feeds under the new name.
    static bool movedToNewName(Outcome outcome);
};

} // namespace tavik
