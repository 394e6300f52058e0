/*
 * Pure decisions for managing sidebar rows: which controls a selected row enables, how a removal
 * is confirmed, and how label ids, folder names and typed tag lists are read. Rows are told apart
 * by their parent key. Label names come whole from LabelId::name.
 */
#include "app/core/SubscriptionRules.h"

#include "data/records/LabelId.h"

#include <QRegularExpression>
#include <QSet>

namespace tavik {

std::optional<SubscriptionRules::Controls> SubscriptionRules::controlsFor(const QString &parentKey,
                                                                          qint32 nodeType)
{
    // A non-null but unknown key still gives a value, with every control off.
    if (parentKey.isNull())
        return std::nullopt;
    const bool feed = parentKey == QLatin1String("2");
    const bool folder = parentKey == QLatin1String("3");
    const bool tag = parentKey == QLatin1String("4");
    Controls controls;
    // Parent key "1" only enables mark-all-read; "4" only enables remove.
    controls.removeEnabled = feed || folder || tag;
    controls.menu = folder ? MembershipMenu::FeedsOfFolder
                           : (feed ? MembershipMenu::FoldersOfFeed : MembershipMenu::None);
    controls.markAllReadEnabled = parentKey == QLatin1String("1") || feed || folder;
    controls.renameFeedEnabled = feed;
    // Folder renaming follows the node type alone, whatever the parent key.
    controls.renameFolderEnabled = nodeType == 4;
    return controls;
}

std::optional<SubscriptionRules::Confirmation>
SubscriptionRules::confirmationFor(const QString &parentKey)
{
    if (parentKey == QLatin1String("2"))
        return Confirmation { "Unsubscribe from feed",
                              "Are you sure you'd like to unsubscribe from '%1'?",
                              Removal::Unsubscribe };
    if (parentKey == QLatin1String("4"))
        return Confirmation { "Delete tag", "Are you sure you'd like to delete the tag '%1'?",
                              Removal::DeleteLabel };
    // Folders and the "4" rows are removed the same way, by deleting the label.
    if (parentKey == QLatin1String("3"))
        return Confirmation { "Delete folder", "Are you sure you'd like to delete the folder '%1'?",
                              Removal::DeleteLabel };
    return std::nullopt;
}

QString SubscriptionRules::firstLabelNamed(const QStringList &labels, const QString &name)
{
    for (const QString &label : labels) {
        const QString labelName = LabelId::name(label);
        // The null check keeps an id that LabelId::name gives no name for from matching an empty
        // `name`, since a null QString compares equal to an empty one.
        if (!labelName.isNull() && labelName == name)
            return label;
    }
    return {};
}

QStringList SubscriptionRules::folderNames(const QStringList &labels)
{
    QStringList names;
    for (const QString &label : labels) {
        // Ids that are not user labels are skipped, so the result can be shorter than `labels`.
        if (LabelId::isUserLabel(label))
            names.append(LabelId::name(label));
    }
    return names;
}

bool SubscriptionRules::inFolderNamed(const QStringList &cats, const QString &folderCaption)
{
    for (const QString &cat : cats) {
        const QString name = LabelId::name(cat);
        if (!name.isNull() && name == folderCaption)
            return true;
    }
    return false;
}

QString SubscriptionRules::newFolderLabel(const QString &name)
{
    const QString trimmed = name.trimmed();
    // "  News " gives "user/-/label/News"; a name of only blanks gives null.
    return trimmed.isEmpty() ? QString() : QStringLiteral("user/-/label/") + trimmed;
}

QStringList SubscriptionRules::splitTags(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    QStringList tags;
    // "a, b;;c" splits into "a", " b", "", "c", which become a, b and c once the empty part is
    // dropped.
    for (const QString &part : text.split(separators)) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

SubscriptionRules::TagChange SubscriptionRules::tagChanges(const QStringList &old,
                                                           const QStringList &typed)
{
    // The sets answer membership; the lists keep order.
    const QSet<QString> before(old.cbegin(), old.cend());
    const QSet<QString> after(typed.cbegin(), typed.cend());
    TagChange change;
    // `seen` reports a tag repeated in one list only once. Old [a, b, b] against typed [b, c, c]
    // gives removed [a] and added [c].
    QSet<QString> seen;
    for (const QString &tag : old) {
        if (!after.contains(tag) && !seen.contains(tag)) {
            seen.insert(tag);
            change.removed.append(tag);
        }
    }
    seen.clear();
    for (const QString &tag : typed) {
        if (!before.contains(tag) && !seen.contains(tag)) {
            seen.insert(tag);
            change.added.append(tag);
        }
    }
    return change;
}

} // namespace tavik
