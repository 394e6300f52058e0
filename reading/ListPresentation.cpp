/*
 * Maps the article list's menu tags to sort keys, column visibility and search scopes, and reads
 * and writes those choices in the user defaults. Sort tags 1 to 9 and scope tags 201 to 207 are
 * positions in fixed tables, so each table's order must match the menus' numbering. Designs are
 * found by scanning template folders, and a later folder wins on a shared name.
 */
#include "reading/ListPresentation.h"

#include "data/records/LabelId.h"
#include "platform/UserDefaults.h"
#include "reading/SortClause.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <array>

namespace tavik::ListPresentation {

namespace {

// Index is tag minus one: tag 6 gives "title", tag 9 gives "feed".
const std::array<const char *, 9> kSortKeys { "unread",  "favored",       "shared",
                                              "like",    "hasEnclosures", "title",
                                              "updated", "author",        "feed" };

// Index is tag minus 201, and entry i of kScopePlaceholders is the placeholder for entry i here,
// so both tables must keep the same order and size.
const std::array<const char *, 7> kSearchScopes {
    "",
    "user/-/state/com.google/read",
    "user/-/state/com.google/starred",
    "user/-/state/com.google/broadcast",
    "user/-/state/com.google/like",
    "user/-/state/com.google/broadcast-friends",
    "user/-/state/com.google/created",
};
const std::array<const char *, 7> kScopePlaceholders {
    QT_TRANSLATE_NOOP("SearchField", "Search in all items..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in read items..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in starred items..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in shared items..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in liked items..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in people you follow..."),
    QT_TRANSLATE_NOOP("SearchField", "Search in notes..."),
};
constexpr int kFirstScopeTag = 201;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QString translated(const char *text)
{
    return QCoreApplication::translate("SearchField", text);
}

} // namespace

QString sortKeyForTag(int tag)
{
    // Tags outside 1..9 return a null QString, which sortMenuClicked tests with isNull.
    if (tag < 1 || tag > int(kSortKeys.size()))
        return {};
    return key(kSortKeys[size_t(tag - 1)]);
}

std::optional<ArticleListModel::SortDescriptor>
sortMenuClicked(int tag, const std::optional<ArticleListModel::SortDescriptor> &current)
{
    const QString sortKey = sortKeyForTag(tag);
    if (sortKey.isNull())
        return std::nullopt;
    if (current && current->key == sortKey)
        return ArticleListModel::SortDescriptor { sortKey, !current->ascending };
    return ArticleListModel::SortDescriptor { sortKey, false };
}

void storeSort(UserDefaults &defaults, const ArticleListModel::SortDescriptor &sort)
{
    defaults.setString(QStringLiteral("arttablesort"), sort.key);
    defaults.setBool(QStringLiteral("arttablesortasc"), sort.ascending);
    defaults.setBool(QStringLiteral("articlestablesortbydateasc"),
                     sort.key == QLatin1String("updated") && sort.ascending);
}

ArticleListModel::SortDescriptor restoredSort(const UserDefaults &defaults)
{
    const SortClause clause = SortClause::fromDefaults(defaults);
    // The clause names the date column by what it stores.
    const QString key
        = clause.column == QLatin1String("published") ? QStringLiteral("updated") : clause.column;
    return { key, clause.ascending };
}

int tagForSortKey(const QString &key)
{
    for (size_t i = 0; i < kSortKeys.size(); ++i) {
        if (key == QLatin1String(kSortKeys[i]))
            return int(i) + 1;
    }
    return 0;
}

const QList<Column> &columns()
{
    // Each row holds the column identifier, its defaults key and its menu tag, in the same order
    // as the Sort By keys.
    static const QList<Column> table {
        { "articletabunread", "artTabColUnread", 1 }, { "articletabfav", "artTabColStarred", 2 },
        { "articletabshared", "artTabColShared", 3 }, { "articletablike", "artTabColLiked", 4 },
        { "articletabenclo", "artTabColAttach", 5 },  { "articletabtitle", "artTabColTitle", 6 },
        { "articletabpubldate", "artTabColDate", 7 }, { "articletabauthor", "artTabColAuthor", 8 },
        { "articletabsubs", "artTabColSubscr", 9 },
    };
    return table;
}

void columnsMenuClicked(UserDefaults &defaults, int tag, bool checked)
{
    for (const Column &column : columns()) {
        if (column.tag == tag)
            defaults.setBool(key(column.defaultsKey), !checked);
    }
}

QMap<QString, ColumnChange> columnChanges(const UserDefaults &defaults)
{
    const bool vertical = defaults.boolForKey(QStringLiteral("verticaldesign"));
    QMap<QString, ColumnChange> changes;
    for (const Column &column : columns()) {
        const QString id = key(column.identifier);
        ColumnChange change = defaults.boolForKey(key(column.defaultsKey)) ? ColumnChange::Show
                                                                           : ColumnChange::Hide;
        // Tags 3 and 4 stay untouched whatever the defaults say; in the vertical layout, so do 8
        // and 9.
        if (column.tag == 3 || column.tag == 4)
            change = ColumnChange::Untouched;
        else if (vertical && (column.tag == 8 || column.tag == 9))
            change = ColumnChange::Untouched;
        changes.insert(id, change);
    }
    return changes;
}

QString searchInForTag(int tag)
{
    const int index = tag - kFirstScopeTag;
    if (index < 0 || index >= int(kSearchScopes.size()))
        return {};
    // Tag 203 gives index 2, the starred stream; 200 or 208 give a null QString.
    return key(kSearchScopes[size_t(index)]);
}

int tagForSearchIn(const QString &searchIn)
{
    for (size_t i = 0; i < kSearchScopes.size(); ++i) {
        if (searchIn == QLatin1String(kSearchScopes[i]))
            return kFirstScopeTag + int(i);
    }
    return 0;
}

QString searchFieldPlaceholder(const QString &searchIn,
                               const QList<SubscriptionObjectPtr> &subscriptions)
{
    if (searchIn.isNull())
        return {};
    // A known scope gives its fixed placeholder; tagForSearchIn returns 0 otherwise, which skips
    // this branch.
    if (const int tag = tagForSearchIn(searchIn))
        return translated(kScopePlaceholders[size_t(tag - kFirstScopeTag)]);
    const QStringList parts = searchIn.split(QLatin1Char('/'));
    // Stream ids with fewer than four slash-separated parts give a null QString, leaving the
    // placeholder as it is.
    if (parts.size() < 4)
        return {};
    const QString format = translated(QT_TRANSLATE_NOOP("SearchField", "Search in %1..."));
    if (parts[0] != QLatin1String("user")) {
        // Streams not under "user" are matched against subscriptions by idname. The last match
        // sets the title, and no match returns a null QString.
        QString placeholder;
        for (const SubscriptionObjectPtr &subscription : subscriptions) {
            if (subscription && subscription->idname() == searchIn)
                placeholder = format.arg(subscription->title());
        }
        return placeholder;
    }
    // A user label shows its name in the format; other "user" streams give null.
    if (LabelId::isUserLabel(searchIn))
        return format.arg(LabelId::name(searchIn));
    return {};
}

QList<ScopeItem> searchInFolderItems(const QStringList &allLabels)
{
    QStringList labels = allLabels;
    // Sorted by full stream id before filtering, so items follow the ids' order, not their display
    // names'.
    labels.sort();
    QList<ScopeItem> items;
    for (const QString &label : labels) {
        if (LabelId::isUserLabel(label))
            items.append({ LabelId::name(label), label });
    }
    return items;
}

QMap<QString, QString> designs(const QStringList &templateFolders)
{
    QMap<QString, QString> found;
    for (const QString &folder : templateFolders) {
        const QDir dir(folder);
        const QStringList entries = dir.entryList({ QStringLiteral("*.taviktmpl") },
                                                  QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &entry : entries) {
            if (entry == QLatin1String(".DS_Store"))
                continue;
            const QString path = dir.filePath(entry);
            if (!QFileInfo(path + QStringLiteral("/template.html")).isFile())
                continue;
            // The key is the folder name without its extension, e.g. "Dark.taviktmpl" gives
            // "Dark". QMap::insert replaces an earlier folder's entry of the same name, so later
            // folders in the list win.
            found.insert(QFileInfo(entry).completeBaseName(), path);
        }
    }
    return found;
}

QStringList designMenuNames(const QMap<QString, QString> &designs)
{
    QStringList names = designs.keys();
    // QMap keys come back in case-sensitive order; the menu re-sorts them ignoring case.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace tavik::ListPresentation
