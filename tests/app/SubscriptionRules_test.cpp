/*
 * Checks the pure rules behind the subscription sidebar: which controls a row offers for its
 * parent key and type, how each removable row kind is confirmed, how label ids map to folder
 * names, how a typed name becomes a new folder label, and how a tag line is split and compared.
 * Each test calls static SubscriptionRules functions with literal inputs and compares the results,
 * so no widgets and no shared state are involved.
 */
#include "app/core/SubscriptionRules.h"

#include <gtest/gtest.h>

namespace tavik {
namespace {

using Menu = SubscriptionRules::MembershipMenu;

TEST(SubscriptionRules, controlsFollowTheRowKind)
{
    // Each row pairs a parent key and type with the whole expected Controls value, so a change to
    // any single flag fails that row alone.
    struct Case
    {
        const char *parentKey;
        qint32 type;
        SubscriptionRules::Controls expected;
    };
    // Parent key "2" pairs with the feed membership menu and "3" with the folder one, while key
    // "4" rows get no membership menu whatever their type. The empty key with type 1 still yields
    // a value; only the null QString checked after the loop yields none, so null and empty keys
    // are treated differently.
    const Case cases[] = {
        // All Items: nothing to remove or rename, but it can be marked read.
        { "1", 3, { false, Menu::None, true, false, false } },
        { "2", 3, { true, Menu::FoldersOfFeed, true, true, false } },
        { "3", 4, { true, Menu::FeedsOfFolder, true, false, true } },
        // A tag can be removed but not marked read.
        { "4", 3, { true, Menu::None, false, false, false } },
        // A folder-typed node outside FOLDERS still offers its rename.
        { "4", 4, { true, Menu::None, false, false, true } },
        { "", 1, { false, Menu::None, false, false, false } },
    };
    for (const Case &c : cases) {
        const auto controls
            = SubscriptionRules::controlsFor(QString::fromLatin1(c.parentKey), c.type);
        // ASSERT stops this test at the first kind with no value, since the dereference on the
        // next line would otherwise be undefined.
        ASSERT_TRUE(controls.has_value()) << c.parentKey;
        EXPECT_EQ(*controls, c.expected) << c.parentKey << " type " << c.type;
    }
    // A header leaves the controls as they were.
    EXPECT_FALSE(SubscriptionRules::controlsFor(QString(), 1).has_value());
}

TEST(SubscriptionRules, removalIsConfirmedByRowKind)
{
    // Each removable kind has its own message and removal action; for the folder only the message
    // is checked.
    const auto feed = SubscriptionRules::confirmationFor(QStringLiteral("2"));
    ASSERT_TRUE(feed);
    EXPECT_STREQ(feed->message, "Unsubscribe from feed");
    EXPECT_EQ(feed->removal, SubscriptionRules::Removal::Unsubscribe);
    const auto tag = SubscriptionRules::confirmationFor(QStringLiteral("4"));
    ASSERT_TRUE(tag);
    EXPECT_STREQ(tag->message, "Delete tag");
    EXPECT_EQ(tag->removal, SubscriptionRules::Removal::DeleteLabel);
    const auto folder = SubscriptionRules::confirmationFor(QStringLiteral("3"));
    ASSERT_TRUE(folder);
    EXPECT_STREQ(folder->message, "Delete folder");
    // All Items and a null key have nothing to confirm, so both give an empty optional.
    EXPECT_FALSE(SubscriptionRules::confirmationFor(QStringLiteral("1")));
    EXPECT_FALSE(SubscriptionRules::confirmationFor(QString()));
    // The caption goes in once and is not read as a placeholder itself.
    EXPECT_EQ(QString::fromLatin1(folder->informativeText).arg(QStringLiteral("50% %2 off")),
              QStringLiteral("Are you sure you'd like to delete the folder '50% %2 off'?"));
}

TEST(SubscriptionRules, labelsAreFoundByTheirName)
{
    // The list mixes a state stream, one name under two user ids, a name containing a slash, an
    // empty name and a two-part id, so each lookup below meets one of these shapes.
    const QStringList labels {
        QStringLiteral("user/-/state/com.google/starred"),
        QStringLiteral("user/42/label/News"),
        QStringLiteral("user/7/label/News"),
        QStringLiteral("user/42/label/a/b"),
        QStringLiteral("user/42/label/"),
        QStringLiteral("user/42"),
    };
    // Two entries are named News; the lookup returns the first in list order, the one under user
    // 42.
    EXPECT_EQ(SubscriptionRules::firstLabelNamed(labels, QStringLiteral("News")),
              QStringLiteral("user/42/label/News"));
    // The name is all that follows "label/": "a/b" is named "a/b", not "a".
    EXPECT_EQ(SubscriptionRules::firstLabelNamed(labels, QStringLiteral("a/b")),
              QStringLiteral("user/42/label/a/b"));
    // No entry is named exactly "a": the first segment of "a/b" does not count as a name.
    EXPECT_TRUE(SubscriptionRules::firstLabelNamed(labels, QStringLiteral("a")).isNull());
    // A state stream has no name, though it has four parts.
    EXPECT_TRUE(SubscriptionRules::firstLabelNamed(labels, QStringLiteral("com.google")).isNull());
    EXPECT_TRUE(SubscriptionRules::firstLabelNamed(labels, QStringLiteral("Missing")).isNull());
    // A short id has no name and never matches an empty caption.
    EXPECT_EQ(SubscriptionRules::firstLabelNamed({ QStringLiteral("user/42") }, QString()),
              QString());
    // Only label ids become names, in list order and with duplicates kept, so News appears twice
    // and "user/42/label/" gives an empty entry; the state stream and the short id are dropped.
    EXPECT_EQ(SubscriptionRules::folderNames(labels),
              (QStringList { QStringLiteral("News"), QStringLiteral("News"), QStringLiteral("a/b"),
                             QString() }));
    // Matching is case-sensitive: "Tech" is found, "tech" is not.
    EXPECT_TRUE(SubscriptionRules::inFolderNamed({ QStringLiteral("user/1/label/Tech") },
                                                 QStringLiteral("Tech")));
    EXPECT_FALSE(SubscriptionRules::inFolderNamed({ QStringLiteral("user/1/label/Tech") },
                                                  QStringLiteral("tech")));
}

TEST(SubscriptionRules, newFolderNeedsANonBlankName)
{
    // Surrounding spaces are trimmed before the name follows the "user/-/label/" prefix; a blank
    // or null name gives a null QString instead of a bare prefix.
    EXPECT_EQ(SubscriptionRules::newFolderLabel(QStringLiteral("  Tech ")),
              QStringLiteral("user/-/label/Tech"));
    EXPECT_TRUE(SubscriptionRules::newFolderLabel(QStringLiteral("   ")).isNull());
    EXPECT_TRUE(SubscriptionRules::newFolderLabel(QString()).isNull());
}

TEST(SubscriptionRules, tagLinesSplitAtCommaAndSemicolon)
{
    const struct
    {
        const char *line;
        QStringList tags;
    } cases[] = {
        { "a, b;c", { "a", "b", "c" } },
        { " spaced name ;; ,", { "spaced name" } },
        { "", {} },
        { "one", { "one" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubscriptionRules::splitTags(QString::fromUtf8(c.line)), c.tags) << c.line;

    // "d" appears twice among the new tags but is added once; "a" and "c" are in both lists, so
    // they are neither added nor removed, and only "b" is removed.
    const auto change = SubscriptionRules::tagChanges({ "a", "b", "c" }, { "c", "d", "d", "a" });
    EXPECT_EQ(change.added, QStringList { "d" });
    EXPECT_EQ(change.removed, QStringList { "b" });
    // Identical lists give two empty change lists.
    const auto none = SubscriptionRules::tagChanges({ "a" }, { "a" });
    EXPECT_TRUE(none.added.isEmpty() && none.removed.isEmpty());
}

} // namespace
} // namespace tavik
