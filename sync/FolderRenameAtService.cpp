#include "sync/FolderRenameAtService.h"

#include "data/reader/GoogleConnector.h"
#include "data/records/LabelId.h"
#include "sync/SubscriptionListApply.h"

namespace tavik {

namespace {

using Outcome = FolderRenameAtService::Outcome;
using Ending = GoogleConnector::Ending;

Outcome listFailure(const SubscriptionListApply::FiledAtService &filed)
{
    return filed.answered ? Outcome::ListUnreadable : Outcome::Unreachable;
}

// The service files nothing under the old label and something under the new
// one: a move went through whose reply was lost.
bool movedAlready(const SubscriptionListApply &lists, const QString &folderKey,
                  const QString &newKey)
{
    const std::optional<QStringList> left = lists.feedsFiledAtService(folderKey);
    if (!left || !left->isEmpty())
        return false;
    const std::optional<QStringList> moved = lists.feedsFiledAtService(newKey);
    return moved && !moved->isEmpty();
}

} // namespace

Outcome FolderRenameAtService::renameFolder(GoogleConnector &connector,
                                            const SubscriptionListApply &lists,
                                            const QString &folderKey, const QString &newName)
{
    if (newName.isEmpty() || !LabelId::isUserLabel(folderKey))
        return Outcome::NotAFolder;
    const QString newKey = folderKey.chopped(LabelId::name(folderKey).size()) + newName;
    const SubscriptionListApply::FiledAtService filed = lists.filedAtService(folderKey);
    if (!filed.feeds)
        return listFailure(filed);
    if (filed.feeds->isEmpty()) {
        const SubscriptionListApply::FiledAtService moved = lists.filedAtService(newKey);
        if (!moved.feeds)
            return listFailure(moved);
        if (moved.feeds->isEmpty())
            return Outcome::NothingFiled;
    } else {
        const Ending ending = connector.renameFolderEnding(folderKey, newName, *filed.feeds);
        // A reply other than "OK" need not mean the move was not made: one
        // cut short on its way can come with a head made for what was left
        // of it. The service's list tells, as for a reply that never came.
        if (ending != Ending::Done && !movedAlready(lists, folderKey, newKey))
            return ending == Ending::Unanswered ? Outcome::MoveUnanswered : Outcome::MoveRefused;
    }
    return connector.disableLabelEnding(folderKey) == Ending::Done ? Outcome::Renamed
                                                                   : Outcome::OldLabelKept;
}

bool FolderRenameAtService::rename(GoogleConnector &connector, const SubscriptionListApply &lists,
                                   const QString &folderKey, const QString &newName)
{
    return renameFolder(connector, lists, folderKey, newName) == Outcome::Renamed;
}

bool FolderRenameAtService::movedToNewName(Outcome outcome)
{
    return outcome == Outcome::Renamed || outcome == Outcome::OldLabelKept;
}

} // namespace tavik
