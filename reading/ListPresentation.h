#pragma once

#include "data/records/SubscriptionObject.h"
#include "reading/ArticleListModel.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

class UserDefaults;

// The article list's presentation settings as rules over the user
// defaults, with the menu tags the window's menus carry.
namespace ListPresentation {

// --- Sort By ------------------------------------------------------------------------------
// The sort key of a Sort By item (tags 1 to 9); null for any other tag.
QString sortKeyForTag(int tag);
// The same key flips the direction; another key sorts descending. Null for
// an unknown tag.
std::optional<ArticleListModel::SortDescriptor>
sortMenuClicked(int tag, const std::optional<ArticleListModel::SortDescriptor> &current);
// "arttablesort", "arttablesortasc" and "articlestablesortbydateasc" (only
// "updated" ascending) from the list's sort.
void storeSort(UserDefaults &defaults, const ArticleListModel::SortDescriptor &sort);
// The sort the stored defaults give the statements' ORDER BY, so that the
// loaded rows are arranged as they were read.
ArticleListModel::SortDescriptor restoredSort(const UserDefaults &defaults);
// The Sort By tag of a sort key (1 to 9); 0 for any other key.
int tagForSortKey(const QString &key);

// --- Columns --------------------------------------------------------------------------------
struct Column
{
    const char *identifier;
    const char *defaultsKey;
    int tag;
};
const QList<Column> &columns();
// Stores the opposite of the item's check; nothing for an unknown tag.
void columnsMenuClicked(UserDefaults &defaults, int tag, bool checked);

enum class ColumnChange { Show, Hide, Untouched };
// What the window does with each column (by identifier) after a change: the
// shared and liked columns never show; in the vertical layout author and
// feed are the title cell's second line, so their columns stay as they are.
QMap<QString, ColumnChange> columnChanges(const UserDefaults &defaults);

// --- Search scope ---------------------------------------------------------------------
// Tags 201 to 207: all items, read, starred, shared, liked, people you
// follow, notes. The stream of a tag (null for other tags), the tag of a
// stream (0 when none).
QString searchInForTag(int tag);
int tagForSearchIn(const QString &searchIn);
// The search field's placeholder for a scope; null when it stays as it is.
QString searchFieldPlaceholder(const QString &searchIn,
                               const QList<SubscriptionObjectPtr> &subscriptions);
struct ScopeItem
{
    QString title;
    QString streamId;
    bool operator==(const ScopeItem &) const = default;
};
// The folder items: labels sorted, each "user/<id>/label/<name>" titled by
// its whole name.
QList<ScopeItem> searchInFolderItems(const QStringList &allLabels);

// --- Designs ----------------------------------------------------------------------------
// Design name → folder: the ".taviktmpl" folders holding a "template.html",
// the built-in ones first, a user's design replacing a built-in of its name.
QMap<QString, QString> designs(const QStringList &templateFolders);
// The names in menu order (case-insensitive).
QStringList designMenuNames(const QMap<QString, QString> &designs);

} // namespace ListPresentation
} // namespace tavik
