#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// The sidebar management's decisions, as pure functions: which controls a
// row enables, how a removal is confirmed, and how label ids, folder names
// and typed tag lists are read.
class SubscriptionRules
{
public:
    SubscriptionRules() = delete;

    // Which folder-membership menu a row fills.
    enum class MembershipMenu { None, FeedsOfFolder, FoldersOfFeed };

    struct Controls
    {
        bool removeEnabled = false;
        MembershipMenu menu = MembershipMenu::None;
        bool markAllReadEnabled = false;
        bool renameFeedEnabled = false;
        bool renameFolderEnabled = false;
        bool operator==(const Controls &) const = default;
    };

    // `parentKey` null: a section header, which leaves every control as it
    // was (no value). `nodeType` is the node's type (4: a folder).
    static std::optional<Controls> controlsFor(const QString &parentKey, qint32 nodeType);

    enum class Removal { Unsubscribe, DeleteLabel };
    struct Confirmation
    {
        // Untranslated keys; the informative text takes the caption as %1.
        const char *message = nullptr;
        const char *informativeText = nullptr;
        Removal removal = Removal::Unsubscribe;
    };
    // None for rows that cannot be removed.
    static std::optional<Confirmation> confirmationFor(const QString &parentKey);

    // Label names are whole (LabelId::name), "/" and all.
    // The first label id whose name equals `name`; null when none does.
    static QString firstLabelNamed(const QStringList &labels, const QString &name);
    // The names of the user labels, in order: the titles of a folder menu.
    static QStringList folderNames(const QStringList &labels);
    // Whether one of the label ids names `folderCaption`.
    static bool inFolderNamed(const QStringList &cats, const QString &folderCaption);
    // The id of a new folder, "user/-/label/<name>"; null for a blank name,
    // which would otherwise label the feed with an empty folder.
    static QString newFolderLabel(const QString &name);
    // Tag names typed into a line, split at "," and ";", trimmed, empty
    // ones dropped.
    static QStringList splitTags(const QString &text);

    struct TagChange
    {
        QStringList added;
        QStringList removed;
    };
    // What a saved tag line changes against the article's tags, in the
    // order of each list.
    static TagChange tagChanges(const QStringList &old, const QStringList &typed);
};

} // namespace tavik
