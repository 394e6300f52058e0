#include "app/core/SidebarEditRules.h"

#include <QStringList>
#include <algorithm>

namespace tavik {

bool SidebarEditRules::renameCommandEdits(const QString &parentKey)
{
    return parentKey == QLatin1String("2") || parentKey == QLatin1String("3");
}

bool SidebarEditRules::folderRenameNeeded(const QString &folderKey, const QString &newName)
{
    const QStringList parts = folderKey.split(QLatin1Char('/'));
    return !(parts.size() > 3 && parts.at(3) == newName);
}

QString SidebarEditRules::renamedFolderKey(const QString &folderKey, const QString &oldCaption,
                                           const QString &newName)
{
    if (oldCaption.isEmpty())
        return folderKey;
    const qsizetype slash = folderKey.lastIndexOf(QLatin1Char('/'));
    const qsizetype start = std::max<qsizetype>(0, slash - 2);
    const qsizetype end = std::min<qsizetype>(folderKey.size(), start + oldCaption.size() + 3);
    if (start >= end)
        return folderKey;
    QString window = folderKey.mid(start, end - start);
    window.replace(oldCaption, newName);
    return folderKey.left(start) + window + folderKey.mid(end);
}

} // namespace tavik
