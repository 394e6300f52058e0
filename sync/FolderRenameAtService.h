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
    // True once the old label is gone. A rename whose move went through
    // and whose reply was lost finds the feeds under the new label and
    // none under the old one: only the old label goes then. A folder the
    // service holds no feed under, nor under the new name, is not renamed.
    static bool rename(GoogleConnector &connector, const SubscriptionListApply &lists,
                       const QString &folderKey, const QString &newName);
};

} // namespace tavik
