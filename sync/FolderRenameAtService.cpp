#include "sync/FolderRenameAtService.h"

#include "data/reader/GoogleConnector.h"
#include "data/records/LabelId.h"
#include "sync/SubscriptionListApply.h"

namespace tavik {

bool FolderRenameAtService::rename(GoogleConnector &connector, const SubscriptionListApply &lists,
                                   const QString &folderKey, const QString &newName)
{
    if (newName.isEmpty() || !LabelId::isUserLabel(folderKey))
        return false;
    const std::optional<QStringList> filed = lists.feedsFiledAtService(folderKey);
    if (!filed)
        return false;
    if (filed->isEmpty()) {
        const QString newKey = folderKey.chopped(LabelId::name(folderKey).size()) + newName;
        const std::optional<QStringList> moved = lists.feedsFiledAtService(newKey);
        if (!moved || moved->isEmpty())
            return false;
    } else if (!connector.renameFolder(folderKey, newName, *filed)) {
        return false;
    }
    return connector.disableLabel(folderKey);
}

} // namespace tavik
