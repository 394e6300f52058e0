/*
 * Tests the helpers that turn menu tags, stored defaults and folder contents into the article
 * list's sort, visible columns, search scope and placeholder, and design menu. Most tests run a
 * table of cases in a loop and stream the failing key into the message. The Presentation fixture
 * resets the standard user defaults before each test, so stored sort and column keys start unset.
 */
#include "platform/UserDefaults.h"
#include "reading/ListPresentation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavik;
using namespace tavik::ListPresentation;
using Sort = ArticleListModel::SortDescriptor;

namespace {

class Presentation : public testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardUserDefaultsForTests(); }
    UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }
};

} // namespace

TEST(ListPresentation, sortItemFlipsItsOwnKeyAndSortsAnotherDescending)
{
    const QStringList keys { "unread", "favored", "shared", "like", "hasEnclosures",
                             "title",  "updated", "author", "feed" };
    // Tags 1 to 9 map to the keys in order. Clicking the current key flips its direction; clicking
    // another key, or clicking with no sort, gives the clicked key descending. keys[tag % 9] picks
    // the next key, and tag 9 wraps to "unread".
    for (int tag = 1; tag <= 9; ++tag) {
        const QString key = keys[tag - 1];
        EXPECT_EQ(sortMenuClicked(tag, Sort { key, false }), (Sort { key, true })) << tag;
        EXPECT_EQ(sortMenuClicked(tag, Sort { key, true }), (Sort { key, false })) << tag;
        const QString other = keys[tag % 9];
        EXPECT_EQ(sortMenuClicked(tag, Sort { other, true }), (Sort { key, false })) << tag;
        EXPECT_EQ(sortMenuClicked(tag, std::nullopt), (Sort { key, false })) << tag;
    }
    // Tags outside 1 to 9 are not sort items and yield no sort.
    EXPECT_EQ(sortMenuClicked(0, Sort { "title", true }), std::nullopt);
    EXPECT_EQ(sortMenuClicked(10, std::nullopt), std::nullopt);
}

TEST_F(Presentation, onlyUpdatedAscendingStoresSortByDateAscending)
{
    const struct
    {
        Sort sort;
        bool byDateAscending;
    } cases[] = {
        { { "updated", true }, true },
        { { "updated", false }, false },
        { { "title", true }, false },
    };
    // Key and direction are stored exactly as given in every case. articlestablesortbydateasc is
    // true only for "updated" sorted ascending.
    for (const auto &c : cases) {
        storeSort(defaults(), c.sort);
        EXPECT_EQ(defaults().stringForKey("arttablesort"), c.sort.key);
        EXPECT_EQ(defaults().boolForKey("arttablesortasc"), c.sort.ascending);
        EXPECT_EQ(defaults().boolForKey("articlestablesortbydateasc"), c.byDateAscending)
            << c.sort.key.toStdString();
    }
}

// The list arranges its rows as the statements read them: every stored
// sort, and none, gives the key and direction of the ORDER BY.
TEST_F(Presentation, restoredSortFollowsTheStoredDefaultsAsTheStatementsDo)
{
    const struct
    {
        const char *key; // null: unset
        bool ascending;
        bool byDateAscending;
        ArticleListModel::SortDescriptor expected;
    } cases[] = {
        { "title", true, false, { "title", true } },
        { "feed", false, true, { "feed", false } },
        { "updated", true, false, { "updated", true } },
        { "hasEnclosures", true, false, { "hasEnclosures", true } },
        { nullptr, true, false, { "updated", false } },
        { nullptr, false, true, { "updated", true } },
        { "published", true, false, { "unread", true } },
        { "nonsense", false, false, { "unread", false } },
    };
    // Each case first removes arttablesort, so a null key exercises the unset path. That path
    // falls back to "updated", with its direction taken from articlestablesortbydateasc, not
    // arttablesortasc. A key with no menu tag, such as "published" or "nonsense", becomes "unread"
    // but keeps the stored direction.
    for (const auto &c : cases) {
        defaults().removeObject("arttablesort");
        if (c.key)
            defaults().setString("arttablesort", QString::fromLatin1(c.key));
        defaults().setBool("arttablesortasc", c.ascending);
        defaults().setBool("articlestablesortbydateasc", c.byDateAscending);
        const ArticleListModel::SortDescriptor sort = restoredSort(defaults());
        EXPECT_EQ(sort.key, c.expected.key) << (c.key ? c.key : "unset");
        EXPECT_EQ(sort.ascending, c.expected.ascending) << (c.key ? c.key : "unset");
    }
    // Tags and keys round-trip for every sort item, and a key outside the menu maps to tag 0.
    for (int tag = 1; tag <= 9; ++tag)
        EXPECT_EQ(tagForSortKey(sortKeyForTag(tag)), tag);
    EXPECT_EQ(tagForSortKey("published"), 0);
}

TEST_F(Presentation, columnClicksStoreTheOppositeAndVerticalLayoutLeavesAuthorAndFeed)
{
    // Every column starts shown, so a click on a checked item stores false and hides it. Tag 8 is
    // author, tag 2 the star column, and tag 42 matches nothing.
    for (const Column &column : columns())
        defaults().setBool(QString::fromLatin1(column.defaultsKey), true);
    columnsMenuClicked(defaults(), 8, true); // author, checked: hide
    columnsMenuClicked(defaults(), 2, true); // star, checked: hide
    columnsMenuClicked(defaults(), 42, true); // unknown: nothing
    EXPECT_FALSE(defaults().boolForKey("artTabColAuthor"));
    EXPECT_FALSE(defaults().boolForKey("artTabColStarred"));

    // Hidden columns report Hide and shown ones Show. The shared and like columns report Untouched
    // even though they were set true above.
    QMap<QString, ColumnChange> changes = columnChanges(defaults());
    EXPECT_EQ(changes.value("articletabauthor"), ColumnChange::Hide);
    EXPECT_EQ(changes.value("articletabfav"), ColumnChange::Hide);
    EXPECT_EQ(changes.value("articletabtitle"), ColumnChange::Show);
    EXPECT_EQ(changes.value("articletabshared"), ColumnChange::Untouched);
    EXPECT_EQ(changes.value("articletablike"), ColumnChange::Untouched);

    // With the vertical design, the author and articletabsubs columns stay Untouched whatever is
    // stored, while other hidden columns still report Hide.
    defaults().setBool("verticaldesign", true);
    changes = columnChanges(defaults());
    EXPECT_EQ(changes.value("articletabauthor"), ColumnChange::Untouched);
    EXPECT_EQ(changes.value("articletabsubs"), ColumnChange::Untouched);
    EXPECT_EQ(changes.value("articletabfav"), ColumnChange::Hide);
}

TEST(ListPresentation, searchScopeTagsAndPlaceholders)
{
    // One known subscription, so a placeholder can name a feed by its title.
    auto feed = std::make_shared<SubscriptionObject>();
    feed->setIdname("feed/http://a.example/rss");
    feed->setTitle("A Blog");
    const QList<SubscriptionObjectPtr> subscriptions { feed };
    const struct
    {
        int tag;
        const char *searchIn;
        const char *placeholder;
    } cases[] = {
        { 201, "", "Search in all items..." },
        { 202, "user/-/state/com.google/read", "Search in read items..." },
        { 203, "user/-/state/com.google/starred", "Search in starred items..." },
        { 204, "user/-/state/com.google/broadcast", "Search in shared items..." },
        { 205, "user/-/state/com.google/like", "Search in liked items..." },
        { 206, "user/-/state/com.google/broadcast-friends", "Search in people you follow..." },
        { 207, "user/-/state/com.google/created", "Search in notes..." },
        { 0, "user/-/label/Tech News", "Search in Tech News..." },
        { 0, "user/-/label/Rezepte/Küche", "Search in Rezepte/Küche..." },
        { 0, "feed/http://a.example/rss", "Search in A Blog..." },
        { 0, "feed/http://unknown.example/", nullptr },
        { 0, "user/-/label", nullptr },
        { 0, "user/-/state/com.google/fresh", nullptr },
    };
    // Tags 201 to 207 are the fixed scopes and round-trip both ways; labels and feeds have tag 0.
    // A label placeholder keeps everything after "label/", so "Rezepte/Küche" stays whole. An
    // unknown feed, the bare label prefix and an unlisted state all get a null placeholder.
    for (const auto &c : cases) {
        const QString searchIn = QString::fromUtf8(c.searchIn);
        EXPECT_EQ(tagForSearchIn(searchIn), c.tag) << c.searchIn;
        if (c.tag) {
            EXPECT_EQ(searchInForTag(c.tag), searchIn);
        }
        EXPECT_EQ(searchFieldPlaceholder(searchIn, subscriptions),
                  c.placeholder ? QString::fromUtf8(c.placeholder) : QString())
            << c.searchIn;
    }
    // A null scope gives a null placeholder, and tag 208 maps to no scope.
    EXPECT_TRUE(searchFieldPlaceholder(QString(), subscriptions).isNull());
    EXPECT_TRUE(searchInForTag(208).isNull());
}

TEST(ListPresentation, folderScopeItemsNeedFourPartsUserAndLabel)
{
    // Only ids of at least four parts, with "user" first and "label" third, become scope items.
    // Items are ordered by name, and slashes after "label/" stay in the name.
    const QStringList labels { "user/1/label/Zeta", "user/1/label",
                               "user/1/state/com.google/starred", "user/1/label/Alpha/Sub",
                               "other/1/label/X" };
    EXPECT_EQ(searchInFolderItems(labels),
              (QList<ScopeItem> { { "Alpha/Sub", "user/1/label/Alpha/Sub" },
                                  { "Zeta", "user/1/label/Zeta" } }));
}

TEST(ListPresentation, aUserDesignReplacesTheBuiltInOneOfItsName)
{
    QTemporaryDir builtIn;
    QTemporaryDir user;
    // Creates root/name and, when withTemplate is set, an empty template.html inside it. The
    // ASSERT only leaves the lambda, not the test.
    const auto makeDesign = [](const QString &root, const QString &name, bool withTemplate) {
        QDir(root).mkpath(name);
        if (withTemplate) {
            QFile file(root + "/" + name + "/template.html");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    makeDesign(builtIn.path(), "Tavik Default.taviktmpl", true);
    makeDesign(builtIn.path(), "plain.taviktmpl", true);
    makeDesign(user.path(), "Tavik Default.taviktmpl", true);
    makeDesign(user.path(), "Broken.taviktmpl", false);
    makeDesign(user.path(), "NotADesign", true);

    // A later root overrides an earlier one by name, so the user's "Tavik Default" replaces the
    // built-in copy. Folders without template.html or without the .taviktmpl suffix are skipped.
    // Menu names drop the suffix and put "plain" ahead of "Tavik Default", an order that ignores
    // case.
    const QMap<QString, QString> found = designs({ builtIn.path(), user.path() });
    EXPECT_EQ(designMenuNames(found), (QStringList { "plain", "Tavik Default" }));
    EXPECT_EQ(found.value("Tavik Default"), user.path() + "/Tavik Default.taviktmpl");
    EXPECT_EQ(found.value("plain"), builtIn.path() + "/plain.taviktmpl");
}
