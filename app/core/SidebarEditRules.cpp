#include "app/core/SidebarEditRules.h"

#include "data/records/LabelId.h"

namespace tavik {

bool SidebarEditRules::renameCommandEdits(const QString &parentKey)
{
    return parentKey == QLatin1String("2") || parentKey == QLatin1String("3");
}

bool SidebarEditRules::folderRenameNeeded(const QString &folderKey, const QString &newName)
{
    return renamedFolderKey(folderKey, newName) != folderKey;
}

QString SidebarEditRules::renamedFolderKey(const QString &folderKey, const QString &newName)
{
    if (newName.isEmpty() || !LabelId::isUserLabel(folderKey))
        return folderKey;
    return folderKey.chopped(LabelId::name(folderKey).size()) + newName;
}

} // namespace tavik
