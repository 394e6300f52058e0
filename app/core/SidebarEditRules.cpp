#include "app/core/SidebarEditRules.h"

#include <QStringList>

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
    const QStringList parts = folderKey.split(QLatin1Char('/'));
    if (newName.isEmpty() || parts.size() < 4 || parts.at(2) != QLatin1String("label"))
        return folderKey;
    return parts.mid(0, 3).join(QLatin1Char('/')) + QLatin1Char('/') + newName;
}

} // namespace tavik
