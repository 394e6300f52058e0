/*
 * Decides what a finished inline edit of a sidebar row asks for, and what the user is told once a
 * folder rename at the service returns. The key helpers work on label ids through LabelId.
 * folderRenameNeeded builds on renamedFolderKey, so both treat empty names and non-label keys
 * alike. Notices carry untranslated keys that the caller translates in the "MainWindow" context.
 */
#include "app/core/SidebarEditRules.h"

#include "data/records/LabelId.h"

#include <QtGlobal>

namespace tavik {

bool SidebarEditRules::renameCommandEdits(const QString &parentKey)
{
    return parentKey == QLatin1String("2") || parentKey == QLatin1String("3");
}

bool SidebarEditRules::folderRenameNeeded(const QString &folderKey, const QString &newName)
{
    // An empty new name or a non-label key leaves the key unchanged, so neither sends a rename.
    return renamedFolderKey(folderKey, newName) != folderKey;
}

QString SidebarEditRules::renamedFolderKey(const QString &folderKey, const QString &newName)
{
    if (newName.isEmpty() || !LabelId::isUserLabel(folderKey))
        return folderKey;
    // Dropping the old name's length from the end keeps the prefix whole. With "user/-/label/News"
    // renamed to "World", "News" (4 characters) is chopped and "World" appended, giving
    // "user/-/label/World".
    return folderKey.chopped(LabelId::name(folderKey).size()) + newName;
}

std::optional<SidebarEditRules::RenameNotice>
SidebarEditRules::folderRenameNotice(FolderRenameAtService::Outcome outcome)
{
    using Outcome = FolderRenameAtService::Outcome;
    // Every failure notice shares this title.
    const char *const notRenamed = QT_TRANSLATE_NOOP("MainWindow", "Folder not renamed");
    switch (outcome) {
    // Both outcomes need no notice.
    case Outcome::Renamed:
    case Outcome::NotAFolder:
        return std::nullopt;
    case Outcome::OldLabelKept:
        // The only notice with `warning` false: the rename went through, and only the old label
        // may linger.
        return RenameNotice { QT_TRANSLATE_NOOP("MainWindow", "Folder renamed"),
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The feeds of '%1' are in "
                                                "'%2' now, but the reader service may "
                                                "have kept the label '%1' as a tag."),
                              false };
    case Outcome::Unreachable:
        return RenameNotice { notRenamed,
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The reader service could not be reached. Check "
                                                "your connection and try again.") };
    case Outcome::ListUnreadable:
        return RenameNotice { notRenamed,
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The reader service did not send its list of "
                                                "subscriptions, so the feeds of '%1' "
                                                "could not be moved. Try again later.") };
    case Outcome::NothingFiled:
        return RenameNotice { notRenamed,
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The reader service has no feeds in "
                                                "'%1' any more. The next refresh shows "
                                                "the folders it has.") };
    case Outcome::MoveRefused:
        return RenameNotice { notRenamed,
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The reader service refused to move the feeds of "
                                                "'%1' to '%2'.") };
    case Outcome::MoveUnanswered:
        return RenameNotice { notRenamed,
                              QT_TRANSLATE_NOOP("MainWindow",
                                                "The reader service did not answer. It "
                                                "may have renamed '%1' all the same; "
                                                "the next refresh shows the name it has.") };
    }
    // Reached only for a value outside the listed outcomes.
    return std::nullopt;
}

} // namespace tavik
